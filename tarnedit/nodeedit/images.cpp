#include "nodeedit/images.h"

#include "common/copyright.h"
#include "screen/console.h"
#include "screen/picture.h"

namespace tarn::edit {

namespace {

constexpr uint16_t kMarker = 0x1BFF, kRun = 0x001B, kLiteralRun = 0xFFFF;

void put_word(std::vector<uint8_t>& out, uint16_t w) {
    out.push_back(uint8_t(w));
    out.push_back(uint8_t(w >> 8));
}

// The cells of a full-screen picture, without the rectangle header.
std::vector<uint8_t> packed(const Picture& p) {
    const std::vector<uint8_t>& b = p.bytes();
    return pack_screen(b.data() + 8, (b.size() - 8) / 2);
}

// The double-line separator across a double frame, joined with tees.
void separator(Picture& p, int row, int left, int right, uint8_t attr) {
    p.fill(row, left + 1, row, right - 1, 0xCD, attr);
    p.set(row, left, 0xCC, attr);
    p.set(row, right, 0xB9, attr);
}

// A single-line frame; the inside is cleared to blanks in attr.
void single_frame(Picture& p, int top, int left, int bottom, int right, uint8_t attr) {
    p.fill(top, left, bottom, right, ' ', attr);
    p.fill(top, left + 1, top, right - 1, 0xC4, attr);
    p.fill(bottom, left + 1, bottom, right - 1, 0xC4, attr);
    p.fill(top + 1, left, bottom - 1, left, 0xB3, attr);
    p.fill(top + 1, right, bottom - 1, right, 0xB3, attr);
    p.set(top, left, 0xDA, attr);
    p.set(top, right, 0xBF, attr);
    p.set(bottom, left, 0xC0, attr);
    p.set(bottom, right, 0xD9, attr);
}

// A double-framed box with its title centred in the top frame line.
void titled_box(Picture& p, int top, int left, int bottom, int right, uint8_t attr,
                const char* title, uint8_t title_attr) {
    p.frame(top, left, bottom, right, attr);
    int len = int(std::char_traits<char>::length(title));
    p.text(top, left + (right - left + 1 - len) / 2, title, title_attr);
}

void centred(Picture& p, int row, const char* text, uint8_t attr) {
    int len = int(std::char_traits<char>::length(text));
    p.text(row, (kCols - len) / 2, text, attr);
}

std::vector<uint8_t> make_form() {
    Picture p(kRows, kCols, ' ', 0x07);
    p.text(0, 30, "Press H for Help", 0x0F);
    p.attr(0, 36, 0x8E);
    for (int c = 42; c <= 45; ++c) p.attr(0, c, 0x0E);

    const uint8_t box = 0x60, label = 0x6F, yellow = 0x6E;
    p.frame(2, 0, kLastRow, kLastCol, box);
    for (int r : {5, 8, 13, 17, 19, 22}) separator(p, r, 0, kLastCol, box);
    // The Quality Level sits in a box of its own at the bottom right.
    p.set(22, 57, 0xCB, box);
    p.set(23, 57, 0xBA, box);
    p.set(kLastRow, 57, 0xCA, box);

    p.text(3, 2, "Name ............", label);
    p.text(4, 2, "System ..........", label);
    p.text(6, 2, "TOVE Address ....", label);
    p.text(7, 2, "Echo Address ....", label);
    p.text(7, 25, ":", label);
    p.text(7, 31, "/", label);
    p.text(9, 2, "Session Type (0,1,2,3,4) ....", label);
    for (int c : {16, 18, 20, 22, 24}) p.attr(9, c, yellow);
    p.text(10, 2, "Non-TOVE Mailer .............", label);
    p.text(11, 2, "Local System ................", label);
    p.text(12, 2, "Node Pre-Dial String ........", label);
    p.text(14, 2, "Session Level Password ........", label);
    p.text(15, 2, "System Level Password .........", label);
    p.text(16, 2, "Software ID Number ............", label);
    p.text(18, 2, "Echomail Allowed", label);
    p.text(18, 23, "Matrix Mail Allowed", label);
    p.text(18, 46, "File Attach Allowed", label);
    p.text(20, 2, "Calls To System ....", label);
    p.text(20, 32, "Total Connect Time", label);
    p.text(20, 59, "Bytes Sent", label);
    p.text(21, 2, "Calls From System...", label);
    p.text(21, 32, "Total Connect Time", label);
    p.text(21, 59, "Bytes Rcvd", label);
    p.text(23, 2, "Number of Files Requested", label);
    p.text(23, 34, ".....Bytes", box);
    p.text(23, 60, "Quality Level", yellow);
    return packed(p);
}

std::vector<uint8_t> make_help() {
    Picture p(13, 34, ' ', 0x40);
    single_frame(p, 0, 0, 12, 33, 0x40);
    static const char* const lines[][2] = {
        {"ESC", "Exit"},          {"E", "Edit Record"},
        {"<-", "Move Left"},      {"->", "Move Right"},
        {"D", "Delete"},          {"HOME", "Move to First Record"},
        {"END", "Move to Last Record"}, {"F", "Find Specific"},
        {"A", "Add Record"},
    };
    int row = 2;
    for (const auto& l : lines) {
        p.text(row, 4, l[0], 0x4E);
        p.text(row, 11, l[1], 0x4F);
        ++row;
    }
    return p.bytes();
}

std::vector<uint8_t> make_browser() {
    Picture p(kRows, kCols, ' ', 0x0F);
    const uint8_t top = 0x1F, value = 0x1E;
    p.frame(0, 0, 10, kLastCol, top);
    centred(p, 1, "RezeVavo Database Viewing System", value);
    centred(p, 2, kCopyright, value);
    separator(p, 3, 0, kLastCol, top);
    p.text(5, 2, "Zone", top);
    p.text(5, 14, "Net", top);
    p.text(5, 26, "Node", top);
    p.text(5, 45, "TOVE Address", top);
    p.text(7, 2, "Sysops Name", top);
    p.fill(5, 7, 5, 9, ' ', value);
    p.fill(5, 18, 5, 22, ' ', value);
    p.fill(5, 31, 5, 35, ' ', value);
    p.fill(5, 58, 5, 72, ' ', value);
    p.fill(7, 15, 7, 40, ' ', value);

    const uint8_t legend = 0x4F;
    p.frame(11, 0, 14, kLastCol, legend);
    p.text(13, 17, "ESC   Home   End   \x1B   \x1A   Find   Add   Next", legend);

    const uint8_t help = 0x60;
    titled_box(p, 15, 0, 23, 52, help, "Help", help);
    p.text(16, 2, "HOME - Moves you to the First Record", help);
    p.text(17, 2, "End  - Moves you to the Last Record", help);
    p.text(18, 2, "\x1B    - Moves you Back a Record", help);
    p.text(19, 2, "\x1A    - Moves you Forwards a Record", help);
    p.text(20, 2, "Find - Searchs for a Matching Name/Address", help);
    p.text(21, 2, "Add  - Adds current Record to TOVE Nodelist", help);
    p.text(22, 2, "Next - Continue Search on Last Find Request", help);

    titled_box(p, 15, 53, 19, 73, 0x5E, "Current Record", 0x5F);
    titled_box(p, 20, 53, 23, 73, 0x4F, "Time", 0x4F);
    return packed(p);
}

}  // namespace

std::vector<uint8_t> pack_screen(const uint8_t* cells, std::size_t ncells) {
    std::vector<uint8_t> out;
    put_word(out, kMarker);
    for (std::size_t i = 0; i < ncells;) {
        uint16_t cell = uint16_t(cells[2 * i] | cells[2 * i + 1] << 8);
        std::size_t run = 1;
        while (i + run < ncells && run < 0xFFFE &&
               uint16_t(cells[2 * (i + run)] | cells[2 * (i + run) + 1] << 8) == cell)
            ++run;
        bool control = cell == kMarker || cell == kLiteralRun;
        if (run >= 3 || control) {
            put_word(out, kRun);
            put_word(out, cell);
            put_word(out, uint16_t(run));
        } else {
            for (std::size_t k = 0; k < run; ++k) put_word(out, cell == kRun ? kLiteralRun : cell);
        }
        i += run;
    }
    put_word(out, kMarker);
    return out;
}

const std::vector<uint8_t>& form_image() {
    static const std::vector<uint8_t> image = make_form();
    return image;
}

const std::vector<uint8_t>& help_picture() {
    static const std::vector<uint8_t> picture = make_help();
    return picture;
}

const std::vector<uint8_t>& browser_image() {
    static const std::vector<uint8_t> image = make_browser();
    return image;
}

}  // namespace tarn::edit
