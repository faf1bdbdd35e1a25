// The page counter text; the pairs and the page kinds it shows come from the layers below.
#pragma once

#include <QString>

#include "catalogue/page_kinds.h"
#include "pipeline/page_pairs.h"

// "[" + (index + 1) + " / " + count + "]".
QString page_counter_text(int index, int page_count);
