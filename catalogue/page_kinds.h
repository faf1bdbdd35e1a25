// Which kind of page a record is: videos, text files not yet cut, placeholders, and the
// pages only the GUI thread can draw.
#pragma once

#include <QString>

#include "catalogue/page_node.h"

// True for a display name with a video extension.
bool is_video_name(const QString& display_name);
// A loose ".txt" or ".md" file that has not been cut into text pages yet.
bool is_loose_text_file(const PageNode& node);
// A ".txt" or ".md" member of an archive (by its member name) not cut into pages yet.
bool is_text_member(const PageNode& node);
// The name a text member's pages are cut and named by: its member name, else its
// display name.
QString text_member_name(const PageNode& node);
// A loose text file or a text member: a page that is cut into text pages when reached.
bool is_unexpanded_text_file(const PageNode& node);
// A nested-archive placeholder that has not been opened yet.
bool is_unopened_placeholder(const PageNode& node);
// True when a placeholder's nested archive (by its sub_ext, any case) is a 7z archive,
// read with the 7z expander.
bool is_7z_sub_ext(const QString& sub_ext);
// A page whose picture the preloader never delivers: text pages, text files not yet
// cut, unopened placeholders and videos.
bool is_gui_only_page(const PageNode& node);
