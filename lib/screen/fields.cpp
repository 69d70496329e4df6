// The input fields.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/video.h"
#include "screen/widgets.h"

namespace tarn {

namespace {

bool is_ending(int k, int exitkey) {
    switch (k) {
        case 9: case 10: case 13: case -15: case -72: case -73: case -80: case -81:
        case -117: case -119:
            return true;
        default:
            return exitkey != 0 && k == exitkey;
    }
}

bool is_editing(int k) {
    switch (k) {
        case 8: case -83: case -82: case -75: case -77: case -71: case -79: case -115:
        case -116: case 27:
            return true;
        default:
            return false;
    }
}

// A number at the start of a text: blanks and tabs skipped, an optional
// sign, digits up to the first other character; 0 without digits.
long leading_number(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    bool neg = false;
    if (*s == '-' || *s == '+') neg = *s++ == '-';
    long v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
    return neg ? -v : v;
}

void normal_cursor() {
    if (ismono())
        curtype(0, 12, 13);
    else
        curtype(0, 6, 7);
}

}  // namespace

int field_input(int length, char* buf, int mode, int beep_on, int autoexit, int upper,
                int exitkey, int kind, const char* picture) {
    if (length > 79) length = 79;
    if (length < 1) length = 1;
    bool has_pic = picture && *picture;
    if (has_pic && int(std::strlen(picture)) < length) length = int(std::strlen(picture));
    char w[81] = {};
    int orow, ocol;
    curget(orow, ocol);
    wrtch(length, ' ');
    int n = 0;
    if (mode != 0) {
        buf[0] = '\0';
    } else {
        n = int(strnlen(buf, std::size_t(length)));
        std::memcpy(w, buf, std::size_t(n));
        curlocat(orow, ocol);
        for (int i = 0; i < n; ++i) {
            curlocat(orow, ocol + i);
            wrtch(1, uint8_t(w[i]));
        }
    }
    int p = (!has_pic && !autoexit) ? n : 0;
    bool changed = false;

    auto show = [&](int from) {
        for (int i = from; i < length; ++i) {
            curlocat(orow, ocol + i);
            wrtch(1, i < n ? uint8_t(w[i] ? w[i] : ' ') : ' ');
        }
    };
    auto place = [&]() {
        int at = (p >= length) ? length - 1 : p;
        curlocat(orow, ocol + at);
    };
    auto refuse = [&]() {
        if (beep_on) beep();
    };
    auto has_inner_blank = [&]() {
        bool seen = false;
        for (int i = 0; i < n; ++i) {
            if (w[i] != ' ' && w[i] != 0) seen = true;
            else if (seen) {
                for (int j = i; j < n; ++j)
                    if (w[j] != ' ' && w[j] != 0) return true;
                return false;
            }
        }
        return false;
    };
    auto commit = [&]() {
        if (!changed) return;
        std::memcpy(buf, w, std::size_t(n));
        buf[n] = '\0';
        for (int i = 0; i < n; ++i)
            if (buf[i] == 0) buf[i] = ' ';
    };

    place();
    for (;;) {
        int k = getkey(0);
        if (k == 0) continue;  // refused and beeped by the key reader
        bool lastcell = false;
        if (p == length && n == length && !is_editing(k) && !is_ending(k, exitkey)) {
            if (kind != -1 && (k < 32 || k > 127)) {
                refuse();
                place();
                continue;
            }
            p = length - 1;
            lastcell = true;
        }
        if (is_ending(k, exitkey)) {
            if (mode == 2 && n == 0) {
                refuse();
                continue;
            }
            commit();
            if (kind == 2 && has_inner_blank()) {
                refuse();
                continue;
            }
            return k;
        }
        switch (k) {
            case 8:
                if (p == 0 || n == 0) {
                    refuse();
                } else if (p >= n) {
                    --p;
                    w[p] = 0;
                    n = p;
                    changed = true;
                    show(p);
                } else {
                    std::memmove(w + p - 1, w + p, std::size_t(n - p));
                    w[--n] = 0;
                    --p;
                    changed = true;
                    show(p);
                }
                break;
            case -83:
                if (p >= n) {
                    refuse();
                } else {
                    std::memmove(w + p, w + p + 1, std::size_t(n - p - 1));
                    w[--n] = 0;
                    changed = true;
                    show(p);
                }
                break;
            case -82:
                if (n >= length) {
                    refuse();
                } else {
                    if (p > n) p = n;
                    std::memmove(w + p + 1, w + p, std::size_t(n - p));
                    w[p] = ' ';
                    ++n;
                    changed = true;
                    show(p);
                }
                break;
            case -75:
                if (p == 0)
                    refuse();
                else
                    --p;
                break;
            case -77:
                if (p >= length - 1) {
                    refuse();
                } else if (p >= n) {
                    if (has_pic) {
                        refuse();
                    } else {
                        w[n++] = ' ';
                        changed = true;
                        ++p;
                    }
                } else {
                    ++p;
                }
                break;
            case -71: p = 0; break;
            case -79: p = n; break;
            case -115:
                while (p > 0 && w[p - 1] == ' ') --p;
                while (p > 0 && w[p - 1] != ' ') --p;
                break;
            case -116:
                if (p < n - 1) {
                    int q = p;
                    while (q < n && w[q] != ' ') ++q;
                    while (q < n && w[q] == ' ') ++q;
                    if (q < n) p = q;
                }
                break;
            case 27:
                std::memset(w, 0, sizeof w);
                n = p = 0;
                changed = true;
                show(0);
                break;
            default: {
                // A character, or for kind -1 an extended key kept as its
                // low 8 bits.
                int c = k;
                bool ok;
                if (kind == -1) {
                    c = k & 0xFF;
                    ok = true;
                } else if (kind == 2) {
                    char rule = has_pic && p < int(std::strlen(picture)) ? picture[p] : 'X';
                    if (p == 0)
                        ok = (c >= '0' && c <= '9') || c == '-';
                    else if (rule == '9')
                        ok = c >= '0' && c <= '9';
                    else
                        ok = c >= 32 && c < 127 &&
                             (std::isalnum(c) || std::ispunct(c) || c == ' ');
                } else {
                    ok = c >= 32 && c <= 127;
                }
                if (!ok) {
                    if (lastcell) p = length;
                    refuse();
                    break;
                }
                if (upper && c >= 'a' && c <= 'z') c -= 32;
                w[p] = char(c);
                curlocat(orow, ocol + p);
                wrtch(1, c);
                changed = true;
                if (p >= n) n = p + 1;
                if (lastcell) {
                    p = n = length;
                } else {
                    ++p;
                }
                if (autoexit && n == length && p >= length) {
                    commit();
                    return k;
                }
            }
        }
        place();
    }
}

int long_input(int length, long& value, int mode, int beep_on, int exitkey, int autoexit) {
    if (length < 1) length = 1;
    if (length > 79) length = 79;
    std::vector<char> buf, pic;
    try {
        buf.assign(std::size_t(length) + 1, 0);
        pic.assign(std::size_t(length) + 1, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    wrtch(length, ' ');
    if (mode == 0) {
        std::snprintf(buf.data(), buf.size(), "%-*ld", length, value);
        std::size_t e = std::strlen(buf.data());
        while (e > 0 && buf[e - 1] == ' ') buf[--e] = 0;
    }
    pic[0] = 'X';
    for (int i = 1; i < length; ++i) pic[std::size_t(i)] = '9';
    int k = field_input(length, buf.data(), mode, beep_on, autoexit, 0, exitkey, 2, pic.data());
    value = leading_number(buf.data());
    return k;
}

int yn_input(int& value, int beep_on, int fg, int bg, int exitkey) {
    static const char shown[] = {' ', 'Y', 'N'};
    colrprtc(value >= 0 && value <= 2 ? shown[value] : ' ', fg, bg);
    for (;;) {
        int k = getkey(0);
        if (k == 'Y' || k == 'y') {
            value = 1;
            colrprtc('Y', fg, bg);
            return 1;
        }
        if (k == 'N' || k == 'n') {
            value = 2;
            colrprtc('N', fg, bg);
            return 2;
        }
        switch (k) {
            case -75: case -77: case -72: case -80: case -71: case -79: case -73: case -81:
            case 9: case -15: case 13: case 10: case -119: case -117: case -132: case -118:
                return k;
            default: break;
        }
        if (exitkey != 0 && k == exitkey) return k;
        if (k == 0) return 0;
        if (beep_on) beep();
    }
}

namespace {

std::vector<int> mask_keys(int mask) {
    static const int keys_of_bits[11] = {13, -81, -73, 9, -15, -71, -79, -75, -77, -72, -80};
    std::vector<int> out;
    for (int b = 0; b < 11; ++b)
        if (mask & (1 << b)) out.push_back(keys_of_bits[b]);
    return out;
}

bool in(const std::vector<int>& v, int k) {
    for (int x : v)
        if (x == k) return true;
    return false;
}

}  // namespace

int num_input(int ndigits, int mask, int endchar, int beep_on, int delmode, int& value,
              int noautoexit, int min, int max) {
    if (ndigits < 1 || ndigits > 6) return -1;
    if (max < min) return -3;
    std::vector<int> exits = mask_keys(mask);
    char digits[8] = {};
    int count = 0, result;
    for (;;) {
        int k = getkey(0);
        if (in(exits, k)) {
            result = k;
            break;
        }
        if (endchar != 0 && k == endchar) {
            wrtch(1, k);
            result = k;
            break;
        }
        bool del = (k == 8 && (delmode == 0 || delmode == 2)) ||
                   (k == -83 && (delmode == 1 || delmode == 2));
        if (del && count > 0) {
            curleft();
            wrtch(1, ' ');
            digits[--count] = 0;
            continue;
        }
        if (k == '-' && count == 0) {
            digits[count++] = '-';
            wrtch(1, '-');
            curadv();
            continue;
        }
        int ndig = count - (digits[0] == '-' ? 1 : 0);
        if (k >= '0' && k <= '9' && ndig < ndigits) {
            digits[count++] = char(k);
            wrtch(1, k);
            curadv();
            if (ndig + 1 == ndigits && !noautoexit) {
                result = -2;
                break;
            }
            continue;
        }
        if (beep_on && k != 0) beep_short();
    }
    value = int(leading_number(digits));
    if (min != max) {
        if (value < min) return -4;
        if (value > max) return -5;
    }
    return result;
}

int line_input(int maxlen, int start_empty, int mask, int endchar, int beep_on, int delmode,
               char* buf, int block_full, int fg, int bg, int width) {
    if (maxlen < 1 || maxlen > 2000) return -1;
    if (width < 1) width = 1;
    std::vector<int> exits = mask_keys(mask);
    int orow, ocol;
    curget(orow, ocol);
    bool insert = false;
    int pos = 0, first = 0;
    if (start_empty) buf[0] = '\0';
    auto len = [&]() { return int(strnlen(buf, std::size_t(maxlen))); };
    auto redraw = [&](int from_pos) {
        for (int i = from_pos - first; i < width; ++i) {
            if (i < 0) continue;
            int idx = first + i;
            curlocat(orow, ocol + i);
            colrprtc(idx < len() ? uint8_t(buf[idx]) : ' ', fg, bg);
        }
    };
    auto place = [&]() { curlocat(orow, ocol + (pos - first)); };
    auto refuse = [&]() {
        if (beep_on) beep_short();
    };
    curlocat(orow, ocol);
    wrtchatr(width, ' ', fg, bg);
    if (!start_empty) {
        int n = len();
        pos = n;
        if (pos >= width) {
            first = pos - (width - 1);
        }
        redraw(first);
    }
    place();
    for (;;) {
        int k = getkey(0);
        if (k == 0) continue;
        int n = len();
        if (in(exits, k)) {
            normal_cursor();
            return k;
        }
        if (endchar != 0 && k == endchar) {
            normal_cursor();
            if (pos - first >= width) ++first;
            buf[pos] = char(k);
            buf[pos + 1] = '\0';
            redraw(first);
            place();
            return k;
        }
        switch (k) {
            case 9: case -81: case -80: case -73: case -72: case -15:
                break;
            case 27:
                buf[0] = '\0';
                pos = first = 0;
                redraw(0);
                break;
            case -82:
                insert = !insert;
                if (insert)
                    curtype(0, 0, ismono() ? 13 : 7);
                else
                    normal_cursor();
                break;
            case -71:
                pos = first = 0;
                redraw(0);
                break;
            case -79:
                pos = n;
                first = std::max(0, pos - (width - 1));
                redraw(first);
                break;
            case -75:
                if (pos == 0) {
                    refuse();
                } else {
                    if (pos == first) {
                        --first;
                        redraw(first);
                    }
                    --pos;
                }
                break;
            case -77:
                if (pos < n - 1 || (pos == n - 1 && n < maxlen - 1) || (pos < n)) {
                    if (pos == n - 1 && !(n < maxlen - 1)) {
                        refuse();
                        break;
                    }
                    ++pos;
                    if (pos - first >= width) {
                        ++first;
                        redraw(first);
                    }
                } else {
                    refuse();
                }
                break;
            case 8:
                if (!(delmode == 2 || delmode == -1) || pos == 0) {
                    refuse();
                    break;
                }
                std::memmove(buf + pos - 1, buf + pos, std::size_t(n - pos + 1));
                --pos;
                if (pos < first) {
                    first = pos;
                } else {
                    redraw(pos);
                }
                redraw(first);
                break;
            case -83:
                if (!(delmode == 1 || delmode == 2) || pos >= n) {
                    refuse();
                    break;
                }
                std::memmove(buf + pos, buf + pos + 1, std::size_t(n - pos));
                redraw(pos);
                break;
            default: {
                if (k < 0) {
                    refuse();
                    break;
                }
                if (insert && n >= maxlen) {
                    refuse();
                    break;
                }
                if (insert) {
                    std::memmove(buf + pos + 1, buf + pos, std::size_t(n - pos + 1));
                    buf[pos] = char(k);
                } else {
                    buf[pos] = char(k);
                    if (pos >= n) buf[pos + 1] = '\0';
                }
                if (pos >= maxlen - 1) {
                    redraw(pos);
                    if (!block_full) {
                        normal_cursor();
                        return -2;
                    }
                    refuse();
                    break;
                }
                redraw(pos);
                ++pos;
                if (pos - first >= width) {
                    ++first;
                    redraw(first);
                }
            }
        }
        place();
    }
}

int picture_print(const char* /*picture*/, int mode, int fg, int bg, const char* format,
                  const char* text) {
    colrprtf(mode, fg, bg, format, text);
    return 0;
}

}  // namespace tarn
