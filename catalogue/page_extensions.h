// The extensions that make a file or archive member a page, by family.
#pragma once

#include <QSet>
#include <QString>

// Lower-case, with the leading dot.
const QSet<QString>& image_page_extensions();  // .jpg .jpeg .png .gif .bmp .webp .avif .tiff
const QSet<QString>& video_page_extensions();  // .mp4 .m4v .mov .avi .webm .mkv
const QSet<QString>& text_page_extensions();   // .txt .md
// All sixteen: what the opener hands to the scanner and the 7z listing.
const QSet<QString>& page_extensions();
