// Text files into pages: decoding, pagination, page records, and drawing the first page.
#include "catalogue/text_pages.h"
#include "pipeline/text_page_render.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Drawing needs a application object; no display is used.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the kind and the theme; the rest is the file.
    const bool markdown = data[0] & 1;
    const int theme = (data[0] >> 1) % 3;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = decode_utf8_dropping_invalid(bytes);
    const QStringList pages = paginate_text(text);
    for (const QString& page : pages) {
        // A page over the limit holds one paragraph only.
        if (page.size() > 2 * TEXT_PAGE_MAX_CHARS && page.contains(QLatin1String("\n\n")))
            __builtin_trap();
    }
    const PageList nodes = make_text_page_nodes(markdown ? QStringLiteral("f.md") : QStringLiteral("f.txt"), text);
    if (!nodes.isEmpty()) {
        const QImage image = draw_text_page(nodes.first().page_text, markdown, theme, 12);
        if (image.size() != QSize(800, 1100))
            __builtin_trap();
    }
    return 0;
}
