// Replaced by the UnRAR stand-in library.
