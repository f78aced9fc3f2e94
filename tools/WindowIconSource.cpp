// Build step: turns a PNG into C++ source holding its pixels as 8-bit RGBA, row by row from the top, so
// that the program carries its window icon without reading a file at run time.
//
//   tavrel-window-icon-source <icon.png> <out.cpp> <expected width> <expected height>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <icon.png> <out.cpp> <width> <height>\n", argv[0]);
        return 2;
    }
    const int expectedWidth = std::atoi(argv[3]);
    const int expectedHeight = std::atoi(argv[4]);

    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(argv[1], &error);
    if (!loaded) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], error->message);
        return 1;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);

    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    if (width != expectedWidth || height != expectedHeight || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        std::fprintf(stderr, "%s is %dx%d; the window icon must be %dx%d with 8-bit channels\n", argv[1], width,
                     height, expectedWidth, expectedHeight);
        return 1;
    }

    std::ofstream out(argv[2], std::ios::trunc);
    out << "// Generated from " << argv[1] << " when the program is built.\n"
        << "#include \"app/DefaultWindowIcon.h\"\n\nnamespace tavrel {\nnamespace {\n"
        << "constexpr std::uint8_t pixels[" << width * height * 4 << "] = {";
    const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        out << "\n   ";
        for (int x = 0; x < width * 4; ++x)
            out << ' ' << static_cast<unsigned>(rows[y * stride + x]) << ',';
    }
    out << "\n};\n} // namespace\n\n"
        << "WindowIcon defaultWindowIcon()\n{\n    return WindowIcon{pixels, " << width << ", " << height << "};\n}\n\n"
        << "} // namespace tavrel\n";
    g_object_unref(pixbuf);
    return out.good() ? 0 : 1;
}
