// crunch command infile outfile
//   E[F|D|S][4]  compress (method 0, or 1-3 by the letter; 4: 4 096-byte dictionary)
//   D            expand
#include <cstdio>

#include "codec.h"
#include "usage.h"
#include "util/program.h"

int main(int argc, char** argv) {
    if (tarn::util::info_option(argc, argv, "crunch", crunch::kHelp)) return 0;
    if (argc < 4) return 0;
    char c = argv[1][0];
    bool pack = c == 'E' || c == 'e';
    if (!pack && c != 'D' && c != 'd') return 0;
    std::FILE* in = std::fopen(argv[2], "rb");
    if (!in) return 0;
    long size = 0;
    if (pack) {
        std::fseek(in, 0, SEEK_END);
        size = std::ftell(in);
        std::rewind(in);
        // The header holds 30 bits of size: a larger file cannot be stored.
        if (size < 0 || size >= (1L << 30)) {
            std::fclose(in);
            return 1;
        }
    }
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    static char inbuf[1 << 16], outbuf[1 << 16];
    std::setvbuf(in, inbuf, _IOFBF, sizeof inbuf);
    std::setvbuf(out, outbuf, _IOFBF, sizeof outbuf);
    crunch::FileSource src(in);
    crunch::FileSink dst(out);
    crunch::Result r;
    if (pack) {
        int method = 0;
        switch (argv[1][1]) {
            case 'F': case 'f': method = 1; break;
            case 'D': case 'd': method = 2; break;
            case 'S': case 's': method = 3; break;
            default: break;
        }
        int dictbits = method > 0 && argv[1][1] && argv[1][2] == '4' ? 12 : 13;
        r = crunch::compress(src, uint32_t(size), dst, method, dictbits);
    } else {
        r = crunch::expand(src, dst);
    }
    std::fclose(in);
    if (std::fclose(out) != 0) dst.failed = true;
    if (r == crunch::Result::BadLengths) return 2;
    return dst.failed ? 1 : 0;
}
