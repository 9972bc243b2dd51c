// tarlo-datagen OUTPUT_DIR FONT_DIR: writes the show's data into OUTPUT_DIR:
// the music module "7davora2.xm" and the archive "tarlo.dat" (its members are
// staged in OUTPUT_DIR/staging first). The output depends only on the
// generator's sources and the fonts, never on the time or the machine.
#include <cstdio>
#include <filesystem>
#include <string>

#include "datagen.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarlo-datagen OUTPUT_DIR FONT_DIR\n");
        return 2;
    }
    return tarlo::datagen::generate_all(argv[1], argv[2]) ? 0 : 1;
}
