// fn_make_pct INPUT.png OUTPUT.pct: makes a picture file (the 512-byte
// header, then picture data holding the PNG image) for a bundle's resources.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Pictures.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT.png OUTPUT.pct\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::vector<char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PicHandle picture = QDCreatePictureFromPNG(png.data(), Size(png.size()));
    if (!picture) {
        std::fprintf(stderr, "%s: %s is not a PNG image\n", argv[0], argv[1]);
        return 1;
    }
    const OSErr err = QDWritePictureFile(picture, argv[2]);
    KillPicture(picture);
    if (err != noErr) {
        std::fprintf(stderr, "%s: cannot write %s (error %d)\n", argv[0], argv[2], int(err));
        return 1;
    }
    return 0;
}
