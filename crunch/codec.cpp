#include "codec.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include "huffman.h"

namespace crunch {

namespace {

// The fuzzing build traces every branch and the operands of every
// comparison to steer its inputs. The tree search compares the data with
// itself, which steers nothing, and traced from several search threads at
// once (into tables the threads share) it made a large input take half a
// minute: the search is left untraced.
#if defined(__clang__)
#define CRUNCH_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define CRUNCH_UNTRACED
#endif

struct Params {
    int method, nsym, longest, dict, dictbits, np;
};

Params params(int method, int dictbits) {
    if (method == 0) return {0, 314, 60, 4096, 12, 64};
    return {method, 286, 256, 1 << dictbits, dictbits, (1 << dictbits) / 64};
}

const std::vector<int>& fixed_table(const Params& p) {
    if (p.method == 0) return kTableA;
    return p.dictbits == 12 ? kTableB : kTableC;
}

// --- Match finder ----------------------------------------------------------------
//
// For the string at a position it finds the longest earlier string of the
// window (the D - 1 positions before it) sharing a prefix with it, up to a
// limit that never passes the data read, and among equally long ones the
// most recent. The strings form binary search trees ordered by their bytes,
// one per hash of the first three bytes, each kept with the newest string at
// its root: every node is newer than the nodes below it, so the search path
// meets the newest string of every length it finds, and a string older than
// the window takes all of its subtree (older still) with it. Matches shorter
// than three bytes are not looked for: the coder never uses them. Strings
// that start with a run of three or more equal bytes are kept apart, in one
// tree per byte and run length (insert_run below).
//
// What a search finds depends only on the strings of the window, so a
// finder started D positions before a stretch of the data finds in it
// exactly what one started at the beginning finds: stretches are searched
// side by side, each by its own finder.
class MatchFinder {
public:
    // The finder's memory, kept from one stretch to the next: allocated
    // where the search needs it, cleared where it was used.
    struct Tables {
        struct Free {
            void operator()(uint32_t* p) const { std::free(p); }
        };
        std::unique_ptr<uint32_t[]> son;
        std::unique_ptr<uint32_t, Free> head;
        // Per byte, made when a run of it is first met: per run length the
        // newest string, + 1.
        std::unique_ptr<uint32_t, Free> runs[256];
        int hash_bits = 0;

        static int hash_bits_for(std::size_t span) {
            int bits = 12;
            while (bits < 16 && (std::size_t(2) << bits) < span) ++bits;
            return bits;
        }
        void prepare(int dict, std::size_t span) {
            son.reset(new uint32_t[2 * std::size_t(dict)]);
            std::memset(son.get(), 0, sizeof(uint32_t) * 2 * std::size_t(dict));
            hash_bits = hash_bits_for(span);
            head.reset(static_cast<uint32_t*>(std::calloc(std::size_t(1) << hash_bits, sizeof(uint32_t))));
            if (!head) throw std::bad_alloc();
            std::memset(head.get(), 0, sizeof(uint32_t) << hash_bits);
        }
    };

    // Positions are absolute; the byte at position x is data[x - base].
    // span: the number of positions to insert.
    MatchFinder(Tables& t, int dict, const uint8_t* data, uint32_t base, std::size_t span)
        : dict_(uint32_t(dict)), data_(data), base_(base), t_(t) {
        if (!t.son) t.son.reset(new uint32_t[2 * std::size_t(dict)]);
        // A table sized to the positions searched: a small input touches
        // little memory. The hash only spreads the trees; any table size
        // gives the same matches.
        int bits = Tables::hash_bits_for(span);
        if (!t.head || t.hash_bits < bits) {
            t.head.reset(static_cast<uint32_t*>(std::calloc(std::size_t(1) << bits, sizeof(uint32_t))));
            if (!t.head) throw std::bad_alloc();
            t.hash_bits = bits;
        } else {
            std::memset(t.head.get(), 0, sizeof(uint32_t) << t.hash_bits);
        }
        for (auto& row : t.runs)
            if (row) std::memset(row.get(), 0, sizeof(uint32_t) * (kLongest + 1));
        hash_bits_ = t.hash_bits;
        son_ = t.son.get();
        head_ = t.head.get();
    }

    // Inserts the string at pos; returns the match length (0 below 3) and
    // its source in from. The string at `hint` (a position, or any value
    // that is none) is known to share at least `known` bytes with it.
    // Positions come one after the other.
    int insert(uint32_t pos, int limit, uint32_t& from, uint32_t hint = ~0u, int known = 0) {
        if (first_ == ~0u) first_ = pos;
        if (limit < 3) {
            run_ = 0;
            return 0;
        }
        const uint8_t* cur_data = data_ + (pos - base_);
        const uint8_t b = cur_data[0];
        // The length of the run of equal bytes at pos (up to limit): from
        // the run one position back when there is one.
        int k = 0;
        bool inside = pos > first_ && cur_data[-1] == b;
        if (inside && run_ >= 2) k = run_ - 1;
        while (k < limit && cur_data[k] == b) ++k;
        run_ = k;
        if (k >= 3) return insert_run(pos, limit, from, k, inside, hint, known);
        uint32_t three = uint32_t(b) << 16 | uint32_t(cur_data[1]) << 8 | cur_data[2];
        uint32_t h = (three * 2654435761u) >> (32 - hash_bits_);
        return descend(head_[h], pos, limit, from, hint, known, 0);
    }

private:
    // A string that starts with a run of k >= 3 equal bytes b (k up to the
    // limit) shares with another such string, of run length j, exactly
    // min(j, k) bytes when j != k, and when j == k the run and as much of
    // what follows as they have in common. So these strings are kept in one
    // tree per (b, k), searched for the longest of equal run length; the
    // others are found from the tree heads: a string of a longer run shares
    // exactly k, a shorter one exactly its own run length. In the middle of
    // a run the string one back is the newest of all, with a longer run.
    int insert_run(uint32_t pos, int limit, uint32_t& from, int k, bool inside, uint32_t hint, int known) {
        uint32_t* row = run_heads(cur_byte(pos));
        uint32_t before = row[k];  // the newest of this run length, + 1
        uint32_t src = 0;
        int len = descend(row[k], pos, limit, src, hint, known, k);
        if (k < limit && len > k) {
            from = src;
            return len;
        }
        if (inside) {
            from = pos - 1;
            return k;
        }
        // The start of a run: the newest string of a run of k or more
        // shares k bytes (all it can when k is the limit)...
        uint32_t newest = 0;
        if (live(before, pos)) newest = before;
        for (int j = k + 1; j <= kLongest; ++j)
            if (live(row[j], pos) && row[j] > newest) newest = row[j];
        if (newest) {
            from = newest - 1;
            return k;
        }
        // ... else the longest shorter run, the newest of its length.
        for (int j = k - 1; j >= 3; --j)
            if (live(row[j], pos)) {
                from = row[j] - 1;
                return j;
            }
        return 0;
    }

    uint8_t cur_byte(uint32_t pos) const { return data_[pos - base_]; }
    // A stored position + 1 that lies in the window of pos.
    bool live(uint32_t stored, uint32_t pos) const { return stored && pos - (stored - 1) <= dict_ - 1; }
    uint32_t* run_heads(uint8_t b) {
        auto& row = t_.runs[b];
        if (!row) {
            row.reset(static_cast<uint32_t*>(std::calloc(kLongest + 1, sizeof(uint32_t))));
            if (!row) throw std::bad_alloc();
        }
        return row.get();
    }

    // Inserts pos into the tree whose root is `root` (position + 1, 0 for
    // none) and finds the longest match among its strings, all of which
    // share their first `shared` bytes with it.
    CRUNCH_UNTRACED int descend(uint32_t& root, uint32_t pos, int limit, uint32_t& from, uint32_t hint, int known, int shared) {
        const uint8_t* cur_data = data_ + (pos - base_);
        uint32_t cur = root;
        root = pos + 1;
        uint32_t* son = son_;
        uint32_t* pleft = &son[2 * (pos & mask_)];
        uint32_t* pright = pleft + 1;
        int len_left = shared, len_right = shared, best = 0;
        // The best so far in locals, set by selects: `from` could be any of
        // the links stored on the way, and whether a node is longer is no
        // easier to foretell than the turns (4% on text).
        uint32_t best_at = from;
        for (;;) {
            if (cur == 0 || pos - (cur - 1) > dict_ - 1) {
                *pleft = *pright = 0;
                break;
            }
            uint32_t c = cur - 1;
            const uint8_t* cand = data_ + (c - base_);
            int len = common_prefix(cand, cur_data, c == hint ? std::max(known, std::min(len_left, len_right))
                                                              : std::min(len_left, len_right), limit);
            uint32_t* node = &son[2 * (c & mask_)];
            bool longer = len > best;
            best_at = longer ? c : best_at;
            best = longer ? len : best;
            if (len == limit) {
                // Equal as far as can be compared: the newer string takes
                // the older one's place.
                *pleft = node[0];
                *pright = node[1];
                break;
            }
            if (cand[len] < cur_data[len]) {
                *pleft = cur;
                pleft = node + 1;
                cur = node[1];
                len_left = len;
            } else {
                *pright = cur;
                pright = node;
                cur = node[0];
                len_right = len;
            }
        }
        from = best_at;
        return best >= 3 ? best : 0;
    }

    // The length of the common prefix of a and b from len on, at most limit;
    // eight bytes at a time.
    CRUNCH_UNTRACED static int common_prefix(const uint8_t* a, const uint8_t* b, int len, int limit) {
        static_assert(std::endian::native == std::endian::little, "the first differing byte is the lowest");
        while (len + 8 <= limit) {
            uint64_t x, y;
            std::memcpy(&x, a + len, 8);
            std::memcpy(&y, b + len, 8);
            if (uint64_t d = x ^ y) return len + (__builtin_ctzll(d) >> 3);
            len += 8;
        }
        while (len < limit && a[len] == b[len]) ++len;
        return len;
    }

    static constexpr int kLongest = 256;
    uint32_t dict_;
    uint32_t mask_ = dict_ - 1;
    uint32_t first_ = ~0u;
    int run_ = 0;
    const uint8_t* data_;
    uint32_t base_;
    Tables& t_;
    int hash_bits_;
    // Every inserted node writes both of its links before any is read:
    // no need to clear them.
    uint32_t* son_;
    uint32_t* head_;
};

// The match found for one position: its length (0 when below 3) and the
// distance value of its source.
struct Match {
    uint16_t len, dist;
};

// Finds the match of every position in [from, to): the strings of the D
// positions before `from` are inserted first, so the search sees exactly
// the window it would see had it started at the beginning of the data.
// done(x) is told, every few thousand positions and at the end, that the
// matches before x are in place.
template <class Done>
void find_matches(MatchFinder::Tables& tables, int dict, int longest, const uint8_t* data, uint32_t base,
                  uint32_t size, uint32_t from, uint32_t to, Match* out, Done&& done) {
    uint32_t prime = from > uint32_t(dict) ? from - uint32_t(dict) : 0;
    MatchFinder finder(tables, dict, data, base, std::size_t(to - prime));
    // After a match of length L from s, the string one further on shares
    // L - 1 bytes with the one at s + 1: in a run or a long match most of
    // the comparing is known already.
    uint32_t src = 0;
    int len = 0;
    for (uint32_t x = prime; x < from; ++x) {
        uint32_t hint = len ? src + 1 : ~0u;
        len = finder.insert(x, int(std::min<uint32_t>(uint32_t(longest), size - x)), src, hint, len - 1);
    }
    constexpr uint32_t kStep = 16 * 1024;
    for (uint32_t a = from; a < to;) {
        uint32_t b = std::min(to, a + kStep);
        for (uint32_t x = a; x < b; ++x) {
            uint32_t hint = len ? src + 1 : ~0u;
            len = finder.insert(x, int(std::min<uint32_t>(uint32_t(longest), size - x)), src, hint, len - 1);
            out[x - from] = Match{uint16_t(len), uint16_t(len ? x - src - 1 : 0)};
        }
        done(b);
        a = b;
    }
}

void find_matches(MatchFinder::Tables& tables, int dict, int longest, const uint8_t* data, uint32_t base,
                  uint32_t size, uint32_t from, uint32_t to, Match* out) {
    find_matches(tables, dict, longest, data, base, size, from, to, out, [](uint32_t) {});
}

// --- Threads -------------------------------------------------------------------------
//
// The threads of one compression, started once and fed jobs through a
// queue. The thread that waits for jobs runs queued ones itself meanwhile,
// so that with no threads to be had everything is still done.
class Workers {
public:
    // n threads, or as many as the system gives.
    explicit Workers(int n) {
        // A new thread is put by default on its maker's processor, where
        // it waits behind the maker's own work for the scheduler to move it
        // (4-6 ms here, a run's worth on a mid-size file): it is started
        // off the maker's processor, then let go anywhere it may run.
        cpu_set_t allowed, others;
        bool steer = sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
        if (steer) {
            others = allowed;
            int here = sched_getcpu();
            if (here >= 0 && here < CPU_SETSIZE) CPU_CLR(here, &others);
            steer = CPU_COUNT(&others) > 0;
        }
        allowed_ = allowed;
        steer_ = steer;
        for (int k = 0; k < n; ++k) {
            pthread_attr_t attr;
            if (pthread_attr_init(&attr) != 0) break;
            if (steer) pthread_attr_setaffinity_np(&attr, sizeof others, &others);
            pthread_t t;
            int e = pthread_create(&t, &attr, &Workers::main, this);
            pthread_attr_destroy(&attr);
            if (e != 0) break;
            threads_.push_back(t);
        }
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        work_.notify_all();
        for (pthread_t t : threads_) pthread_join(t, nullptr);
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Queues a job; it must not throw.
    void post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> g(lock_);
            queue_.push_back(std::move(job));
        }
        work_.notify_one();
    }
    // Runs queued jobs here until done() (read under the queue's lock)
    // holds; finish() marks the end of a job that done() waits for.
    template <class Done>
    void help_until(Done done) {
        std::unique_lock<std::mutex> g(lock_);
        while (!done()) {
            if (!queue_.empty()) {
                std::function<void()> job = std::move(queue_.front());
                queue_.pop_front();
                g.unlock();
                job();
                g.lock();
            } else {
                finished_.wait(g);
            }
        }
    }
    template <class Mark>
    void finish(Mark mark) {
        {
            std::lock_guard<std::mutex> g(lock_);
            mark();
        }
        finished_.notify_all();
    }

private:
    static void* main(void* self) {
        auto& w = *static_cast<Workers*>(self);
        if (w.steer_) pthread_setaffinity_np(pthread_self(), sizeof w.allowed_, &w.allowed_);
        std::unique_lock<std::mutex> g(w.lock_);
        for (;;) {
            if (!w.queue_.empty()) {
                std::function<void()> job = std::move(w.queue_.front());
                w.queue_.pop_front();
                g.unlock();
                job();
                g.lock();
            } else if (w.stop_) {
                return nullptr;
            } else {
                w.work_.wait(g);
            }
        }
    }

    std::mutex lock_;
    std::condition_variable work_, finished_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    cpu_set_t allowed_;
    bool steer_ = false;
    std::vector<pthread_t> threads_;
};

// --- Method 3: blocks of tokens -----------------------------------------------------

class BlockEncoder {
public:
    BlockEncoder(const Params& p, BitWriter& w)
        : p_(p), w_(w), buf_(new uint8_t[65000]), c_freq_(286, 0), p_freq_(std::size_t(p.np), 0) {
        reset();
    }

    // Byte stores may alias any field: the fields are read once and
    // written back.
    void take(int c, int dist) {
        uint8_t* buf = buf_.get();
        std::size_t next = next_;
        int mask = mask_;
        ++c_freq_[std::size_t(std::min(c, 285))];
        buf[next++] = uint8_t(c & 0xFF);
        if (c > 255) {
            ++p_freq_[std::size_t(dist >> 6)];
            buf[next++] = uint8_t(dist);
            buf[next++] = uint8_t(dist >> 8);
            buf[flag_] |= uint8_t(mask);
        }
        ++tokens_;
        mask >>= 1;
        if (mask == 0) {
            mask = 0x80;
            flag_ = next++;
            buf[flag_] = 0;
            next_ = next;
            mask_ = mask;
            if (flag_ >= 64974) {
                send();
                reset();
            }
            return;
        }
        next_ = next;
        mask_ = mask;
    }

    void finish() {
        send();
        w_.put(7, 0);
    }

private:
    void reset() {
        flag_ = 0;
        buf_[0] = 0;
        next_ = 1;
        mask_ = 0x80;
        tokens_ = 0;
    }

    void send() {
        // The symbol code.
        int only = 0;
        std::vector<uint8_t> sym_len = huffman_lengths(c_freq_, 16, only);
        w_.put(16, uint32_t(tokens_));
        if (sym_len.empty()) {
            for (int i = 0; i < 3; ++i) w_.put(5, 16);
            w_.put(9, uint32_t(only));
            sym_len.assign(286, 0);
        } else {
            for (uint8_t l : sym_len) {
                if (l == 0)
                    w_.put(1, 0);
                else
                    w_.put(5, uint32_t(l + 15));
            }
        }
        // The distance code: the fixed one unless Huffman codes cost less,
        // their description included.
        std::vector<uint8_t> fixed = fixed_lengths(fixed_table(p_), p_.np);
        int donly = 0;
        std::vector<uint8_t> huff = huffman_lengths(p_freq_, 15, donly);
        uint64_t fixed_cost = 0, huff_cost = 0;
        for (int k = 0; k < p_.np; ++k) {
            fixed_cost += uint64_t(p_freq_[std::size_t(k)]) * fixed[std::size_t(k)];
            if (!huff.empty()) huff_cost += uint64_t(p_freq_[std::size_t(k)]) * huff[std::size_t(k)];
        }
        huff_cost += huff.empty() ? uint64_t(12 + p_.dictbits - 6) : uint64_t(4 * p_.np);
        std::vector<uint8_t> dist_len;
        if (fixed_cost <= huff_cost) {
            w_.put(1, 0);
            dist_len = fixed;
        } else {
            w_.put(1, 1);
            if (huff.empty()) {
                for (int i = 0; i < 3; ++i) w_.put(4, 1);
                w_.put(p_.dictbits - 6, uint32_t(donly));
                dist_len.assign(std::size_t(p_.np), 0);
            } else {
                for (uint8_t l : huff) w_.put(4, l);
                dist_len = huff;
            }
        }
        std::vector<uint16_t> sym_code = canonical_codes(sym_len);
        std::vector<uint16_t> dist_code = canonical_codes(dist_len);

        std::size_t at = 0;
        int flags = 0, bit = 0;
        const uint8_t* buf = buf_.get();
        BitWriter::Local w(w_);
        for (int t = 0, n = tokens_; t < n; ++t) {
            if (bit == 0) {
                flags = buf[at++];
                bit = 0x80;
            }
            if (flags & bit) {
                int s = 256 + buf[at];
                int dist = buf[at + 1] | buf[at + 2] << 8;
                at += 3;
                int coded = std::min(s, 285);
                w.put_code(sym_len[std::size_t(coded)], sym_code[std::size_t(coded)]);
                if (s >= 285) w.put(8, uint32_t(s - 285));
                int k = dist >> 6;
                w.put_code(dist_len[std::size_t(k)], dist_code[std::size_t(k)]);
                w.put(6, uint32_t(dist & 63));
            } else {
                int s = buf[at++];
                w.put_code(sym_len[std::size_t(s)], sym_code[std::size_t(s)]);
            }
            bit >>= 1;
        }
        w.put_back();
        std::fill(c_freq_.begin(), c_freq_.end(), 0);
        std::fill(p_freq_.begin(), p_freq_.end(), 0);
    }

    Params p_;
    BitWriter& w_;
    std::unique_ptr<uint8_t[]> buf_;
    std::vector<uint32_t> c_freq_, p_freq_;
    std::size_t flag_ = 0, next_ = 1;
    int mask_ = 0x80;
    int tokens_ = 0;
};

class BlockDecoder {
public:
    explicit BlockDecoder(const Params& p) : p_(p) {}
    bool bad = false;

    int symbol(BitReader& r) {
        if (left_ == 0 && !read_block(r)) return -1;
        if (left_ > 0) --left_;
        int s = sym_.decode(r);
        if (s == 285) s += int(r.get(8));
        return s;
    }
    int distance(BitReader& r) {
        int high = dist_->decode(r);
        return (high << 6) + int(r.get(6));
    }

    // The ordinary tokens of the block being read, in a loop that keeps the
    // reader's and the window's state in locals, up to the block's end, the
    // end of the data, the window's room or the end of the input.
    template <class Window>
    void run(BitReader& r, Window& out) {
        BitReader::Local in(r);
        uint8_t* to = out.pos();
        const uint8_t* const room = out.room_end();
        std::size_t left = out.left();
        long n = left_;
        const uint32_t* const lit = sym_.entries();
        const uint32_t* const far = dist_->entries();
        for (;;) {
            // First the tokens that surely fit, counted: one that starts at
            // `sure` or before is neither cut at the stated size nor put
            // beyond the room (it puts 287 bytes at most), and the input
            // read holds its bits (46 at most).
            uint8_t* const start = to;
            const bool quick = to <= room && left >= Window::kMargin;
            const uint8_t* const sure =
                to + (quick ? std::min(std::size_t(room - to), left - Window::kMargin) : 0);
            if (quick && in.bytes_left() >= 22) {
                in.below_64();
                in.refill_word();
            }
            while (quick && to <= sure && in.bytes_left() >= 22) {
                long k = std::min(
                    {n, long(sure - to) / long(Window::kMargin) + 1, long(in.bytes_left() - 16) / 6});
                if (k == 0) break;
                n -= k;
                do {
                    // Every table look-up starts from at least kBits bits
                    // buffered, and a refill goes alongside where the next
                    // bits may not all be there: two literals (16 bits each
                    // at most), or a match's code and 8 extra bits, then its
                    // distance (22).
                    uint64_t w = in.window();
                    in.refill_word();
                    uint32_t e = DecodeTable::lookup(lit, w, in.window());
                    int s = DecodeTable::symbol(e);
                    in.drop(DecodeTable::length(e));
                    if (s < 256) {
                        *to++ = uint8_t(s);
                        if (--k == 0) break;
                        e = DecodeTable::lookup(lit, in.window());
                        s = DecodeTable::symbol(e);
                        in.drop(DecodeTable::length(e));
                        if (s < 256) {
                            *to++ = uint8_t(s);
                            continue;
                        }
                    }
                    int len = s - 253;
                    if (s == 285) len += int(in.take(8));
                    w = in.window();
                    in.refill_word();
                    uint32_t d = DecodeTable::lookup(far, w, in.window());
                    in.drop(DecodeTable::length(d));
                    int dist = DecodeTable::symbol(d) << 6 | int(in.take(6));
                    Window::copy_whole(to, len, dist);
                } while (--k > 0);
            }
            left -= std::size_t(to - start);
            // Then one the careful way: at the end of the input read, of the
            // room or of the data.
            if (n == 0 || left == 0 || to > room || in.overrun()) break;
            --n;
            int s = sym_.decode(in);
            if (s < 256) {
                *to++ = uint8_t(s);
                --left;
                continue;
            }
            if (s == 285) s += int(in.get(8));
            int high = dist_->decode(in);
            int dist = (high << 6) + int(in.get(6));
            Window::copy_at(to, left, s - 253, dist);
        }
        in.put_back();
        out.commit(to, left);
        left_ = n;
    }
    long left() const { return left_; }

private:
    bool read_block(BitReader& r) {
        left_ = long(r.get(16));
        std::vector<uint8_t> len(286, 0);
        for (int i = 0; i < 3; ++i) len[std::size_t(i)] = uint8_t(r.bit() ? r.get(4) + 1 : 0);
        if (len[0] == 1 && len[1] == 1 && len[2] == 1) {
            sym_.single(int(r.get(9)));
        } else {
            for (int i = 3; i < 286; ++i) len[std::size_t(i)] = uint8_t(r.bit() ? r.get(4) + 1 : 0);
            if (!sym_.build(len)) return fail();
        }
        if (r.bit()) {
            dist_ = &own_;
            std::vector<uint8_t> dl(std::size_t(p_.np), 0);
            for (int i = 0; i < 3; ++i) dl[std::size_t(i)] = uint8_t(r.get(4));
            if (dl[0] == 1 && dl[1] == 1 && dl[2] == 1) {
                own_.single(int(r.get(p_.dictbits - 6)));
            } else {
                for (int i = 3; i < p_.np; ++i) dl[std::size_t(i)] = uint8_t(r.get(4));
                if (!own_.build(dl)) return fail();
            }
        } else {
            if (!fixed_built_) fixed_.build(fixed_lengths(fixed_table(p_), p_.np));
            fixed_built_ = true;
            dist_ = &fixed_;
        }
        return true;
    }
    bool fail() {
        bad = true;
        return false;
    }

    Params p_;
    long left_ = 0;
    DecodeTable sym_, own_, fixed_;
    const DecodeTable* dist_ = &fixed_;
    bool fixed_built_ = false;
};

}  // namespace

// Reads size bytes of src and hands every token, in order, to
// token(symbol, distance value, position): a literal byte is its own
// symbol, a match of length L symbol L + 253.
template <class TokenFn>
Result scan(Source& src, uint32_t size, const Params& p, int threads, TokenFn&& token) {
    // The data goes through in chunks. The matches of a chunk are found
    // first, in stretches searched side by side; then the tokens are chosen
    // and coded in order. With more than one thread the choice and coding
    // of a chunk run in a thread of their own while the next chunk is read
    // and searched, on a copy of the chunk's bytes and matches. The buffer
    // holds the D bytes before the chunk, the chunk and the M bytes after it.
    threads = std::clamp(threads, 1, 64);
    const uint32_t kMinStretch = 16 * 1024, kMaxStretch = 512 * 1024;
    // With five threads or more, data that fits one chunk of one stretch
    // fewer is searched in one stretch fewer: the choosing and coding keep
    // a thread to themselves and follow the searches as they go, no longer
    // all at the end.
    const bool trail = threads >= 5 && size <= uint32_t(threads - 1) * kMaxStretch;
    uint32_t searchers = trail ? uint32_t(threads - 1) : uint32_t(threads);
    uint32_t stretches = std::max<uint32_t>(1, std::min<uint32_t>(searchers, size / kMinStretch));
    uint32_t stretch = std::min(kMaxStretch, std::max<uint32_t>(1, (size + stretches - 1) / stretches));
    if (size > stretch * stretches) {
        // Chunks of one size: the last is no shorter than the others, and
        // its search splits as theirs do.
        uint32_t chunks = (size + stretch * stretches - 1) / (stretch * stretches);
        uint32_t each = (size + chunks - 1) / chunks;
        stretch = (each + stretches - 1) / stretches;
    }
    const uint32_t chunk = std::min<uint32_t>(stretch * stretches, std::max<uint32_t>(size, 1));
    const uint32_t dict = uint32_t(p.dict), longest = uint32_t(p.longest);
    const bool overlap = threads > 1 && size > chunk;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[std::min<std::size_t>(size, std::size_t(dict) + chunk + longest) + 1]);
    // What the choice of one chunk's tokens reads: slot 0 of found is the
    // last position of the chunk before, bytes[0] its byte (byte x of the
    // data is bytes[x - cs + 1]).
    struct Batch {
        std::unique_ptr<Match[]> found;
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t cs = 0, ce = 0;
    };
    Batch batch[2];
    for (int k = 0; k < (overlap ? 2 : 1); ++k) {
        batch[k].found.reset(new Match[std::size_t(chunk) + 1]);
        if (overlap) batch[k].bytes.reset(new uint8_t[std::size_t(chunk) + 1]);
    }
    std::vector<MatchFinder::Tables> tables(stretches);
    // The threads' tables are made and touched here, so that the threads
    // start on memory that is there already.
    if (stretches > 1)
        for (auto& t : tables) t.prepare(p.dict, std::size_t(stretch) + dict);
    uint32_t pos = 0;
    // The tokens: a match is taken unless the next position has a longer
    // one. The choice at the chunk's last position waits for the next
    // chunk's first match. Byte x of the data is bytes[x - origin].
    // `upto`: the end of the matches found so far (at most the chunk's end).
    auto choose = [&](const Batch& b, const uint8_t* bytes, uint32_t origin, uint32_t upto) {
        // In locals: the coder's byte stores could touch anything else.
        const Match* found = b.found.get() + 1 - b.cs;
        const uint32_t total = size;
        uint32_t x = pos;
        while (x < upto && (x + 1 < upto || upto == total)) {
            Match m = found[x];
            int next = x + 1 < total ? found[x + 1].len : 0;
            if (m.len < 3 || next > m.len) {
                token(bytes[x - origin], 0, x);
                ++x;
            } else {
                token(m.len + 253, m.dist, x);
                x += m.len;
            }
        }
        pos = x;
    };
    // The search threads (one fewer than stretches: the calling thread
    // searches one) and the coder's, started once.
    std::unique_ptr<Workers> workers;
    if (stretches > 1) workers = std::make_unique<Workers>(int(stretches) - 1 + (overlap || trail ? 1 : 0));
    bool coding = false;
    std::exception_ptr coder_failed;
    // Whatever leaves early waits for the coder, which reads this frame.
    struct Wait {
        std::unique_ptr<Workers>& w;
        bool& coding;
        ~Wait() {
            if (w) w->help_until([&] { return !coding; });
        }
    } wait_coder{workers, coding};
    auto finish_coder = [&] {
        if (workers) workers->help_until([&] { return !coding; });
        if (coder_failed) std::rethrow_exception(coder_failed);
    };
    // The end of a coding job run by a worker: its failure is kept for
    // finish_coder, and the coder is done.
    auto coder_job = [&](auto&& body) {
        std::exception_ptr e;
        try {
            body();
        } catch (...) {
            e = std::current_exception();
        }
        workers->finish([&] {
            if (e) coder_failed = e;
            coding = false;
        });
    };
    uint32_t base = 0, end = 0, nth = 0;
    for (uint32_t cs = 0; cs < size; cs += chunk, ++nth) {
        uint32_t ce = std::min(size, cs + chunk);
        uint32_t keep = cs > dict ? cs - dict : 0;
        if (keep > base) {
            std::memmove(buffer.get(), buffer.get() + (keep - base), end - keep);
            base = keep;
        }
        uint32_t need = std::min(size, ce + longest);
        while (end < need) {
            std::size_t got = src.read(buffer.get() + (end - base), need - end);
            if (got == 0) {
                finish_coder();
                return Result::ShortInput;
            }
            end += uint32_t(got);
        }
        Batch& b = batch[overlap ? nth % 2 : 0];
        const Batch& before = batch[overlap ? (nth + 1) % 2 : 0];
        b.cs = cs;
        b.ce = ce;
        Match* out = b.found.get() + 1;
        // Without overlap one array serves every chunk: its last slot is
        // the next chunk's slot 0.
        if (!overlap && cs > 0) b.found[0] = b.found[chunk];
        uint32_t parts = (ce - cs + stretch - 1) / stretch;
        if (parts <= 1) {
            find_matches(tables[0], p.dict, p.longest, buffer.get(), base, size, cs, ce, out);
        } else if (trail) {
            // All of the data in one chunk: the tokens are chosen and coded
            // in a thread of their own, behind the searches, from the
            // matches each has found so far.
            std::exception_ptr failed;
            std::vector<uint32_t> found_upto(parts);
            uint32_t left = parts;
            auto work = [&](uint32_t k) {
                uint32_t a = cs + k * stretch, b = std::min(ce, a + stretch);
                try {
                    find_matches(tables[k], p.dict, p.longest, buffer.get(), base, size, a, b, out + (a - cs),
                                 [&](uint32_t x) { workers->finish([&] { found_upto[k] = x; }); });
                } catch (...) {
                    workers->finish([&] { failed = std::current_exception(); });
                }
                workers->finish([&] { --left; });
            };
            for (uint32_t k = 0; k < parts; ++k) found_upto[k] = cs + k * stretch;
            auto code = [&] {
                coder_job([&] {
                    uint32_t k = 0, upto = cs;
                    for (;;) {
                        bool stop = false;
                        workers->help_until([&] {
                            while (k < parts && found_upto[k] == std::min(ce, cs + (k + 1) * stretch)) ++k;
                            upto = k < parts ? found_upto[k] : ce;
                            stop = failed != nullptr;
                            return stop || upto == ce || upto > pos + 1;
                        });
                        if (stop) break;
                        choose(b, buffer.get(), base, upto);
                        if (upto == ce) break;
                    }
                });
            };
            coding = true;
            bool queued = true;
            try {
                workers->post(code);
            } catch (...) {
                queued = false;
            }
            for (uint32_t k = 1; k < parts; ++k) {
                try {
                    workers->post([&work, k] { work(k); });
                } catch (...) {
                    work(k);  // not queued: searched here
                }
            }
            work(0);
            if (!queued) code();
            workers->help_until([&] { return left == 0; });
            if (failed) std::rethrow_exception(failed);
            finish_coder();
            continue;
        } else {
            std::exception_ptr failed;
            uint32_t left = parts - 1;
            auto work = [&](uint32_t k) {
                uint32_t a = cs + k * stretch, b = std::min(ce, a + stretch);
                try {
                    find_matches(tables[k], p.dict, p.longest, buffer.get(), base, size, a, b, out + (a - cs));
                } catch (...) {
                    workers->finish([&] { failed = std::current_exception(); });
                }
            };
            for (uint32_t k = 1; k < parts; ++k) {
                try {
                    workers->post([&work, &left, &workers, k] {
                        work(k);
                        workers->finish([&] { --left; });
                    });
                } catch (...) {
                    work(k);  // not queued: searched here
                    --left;
                }
            }
            work(0);
            workers->help_until([&] { return left == 0; });
            if (failed) std::rethrow_exception(failed);
        }
        if (!overlap) {
            choose(b, buffer.get(), base, ce);
            continue;
        }
        // The chunk before is still being coded; it reads its own slots only.
        std::memcpy(b.bytes.get() + 1, buffer.get() + (cs - base), ce - cs);
        // Its last position's match and byte, for this chunk's slot 0.
        finish_coder();
        if (cs > 0) {
            b.found[0] = before.found[chunk];
            b.bytes[0] = before.bytes[chunk];
        }
        const Batch* next = &b;
        auto code = [&choose, &coder_job, next] {
            coder_job([&] { choose(*next, next->bytes.get(), next->cs - 1, next->ce); });
        };
        coding = true;
        try {
            workers->post(code);
        } catch (...) {
            code();  // not queued: coded here
        }
    }
    finish_coder();
    return Result::Ok;
}

Result compress(Source& src, uint32_t size, Sink& dst, int method, int dictbits, int threads) {
    if (size >= (1u << 30)) return Result::TooLarge;
    if (method < 0 || method > 3) method = 0;
    Params p = params(method, method == 0 ? 12 : dictbits);
    uint8_t head[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                       uint8_t((size >> 24) | uint32_t(method) << 6)};
    dst.write(head, 4);
    BitWriter w(dst);
    if (method >= 1) w.put(1, p.dictbits == 13 ? 1 : 0);

    AdaptiveModel model;
    std::unique_ptr<BlockEncoder> blocks;
    std::vector<uint8_t> fixed_len;
    std::vector<uint16_t> fixed_code;
    if (method == 3) {
        blocks = std::make_unique<BlockEncoder>(p, w);
    } else {
        model.start(p.nsym, p.longest, method == 2, p.dict);
        if (method != 2) {
            fixed_len = fixed_lengths(fixed_table(p), p.np);
            fixed_code = canonical_codes(fixed_len);
        }
    }
    auto token = [&](int c, int dist, long count) {
        if (blocks) {
            blocks->take(c, dist);
            return;
        }
        model.encode_symbol(w, c);
        if (c < 256) return;
        if (method == 2) {
            model.encode_distance(w, dist, count);
        } else {
            int k = dist >> 6;
            w.put_code(fixed_len[std::size_t(k)], fixed_code[std::size_t(k)]);
            w.put(6, uint32_t(dist & 63));
        }
    };

    Result r = scan(src, size, p, threads, token);
    if (r != Result::Ok) return r;
    if (blocks)
        blocks->finish();
    else
        w.put(7, 0);
    w.flush_bytes();
    return Result::Ok;
}

Result tokens(Source& src, uint32_t size, int method, int dictbits, int threads, std::vector<Token>& out) {
    if (size >= (1u << 30)) return Result::TooLarge;
    if (method < 0 || method > 3) method = 0;
    Params p = params(method, method == 0 ? 12 : dictbits);
    return scan(src, size, p, threads,
                [&](int c, int dist, long) { out.push_back(Token{uint16_t(c), uint16_t(dist)}); });
}

namespace {

// The expander's output: a flat buffer whose first D bytes are the history
// before the bytes being made (at the start what a ring of 2D bytes holds
// before it is first filled: zeros, and spaces in its last M bytes). When
// full it is written out and its last D bytes move to the front.
class Window {
public:
    Window(Sink& dst, int dict, int longest, uint32_t size)
        : dst_(dst), hist_(std::size_t(dict)),
          cap_(hist_ + std::min<std::size_t>(kSpan, std::size_t(size) + kMargin) + kMargin),
          buf_(new uint8_t[cap_ + kSlack]), at_(hist_), left_(size) {
        std::memset(buf_.get(), 0, hist_ - std::size_t(longest));
        std::memset(buf_.get() + hist_ - std::size_t(longest), ' ', std::size_t(longest));
    }
    bool done() const { return left_ == 0; }
    std::size_t left() const { return left_; }
    // Room for the longest match; called before every token.
    void reserve() {
        if (at_ + kMargin > cap_) {
            flush();
            std::memmove(buf_.get(), buf_.get() + at_ - hist_, hist_);
            at_ = hist_;
        }
    }
    void literal(uint8_t b) {
        buf_[at_++] = b;
        --left_;
    }
    // len bytes from dist + 1 bytes back (dist < D), cut at the stated size.
    void copy(int len, int dist) {
        uint8_t* to = buf_.get() + at_;
        copy_at(to, left_, len, dist);
        at_ = std::size_t(to - buf_.get());
    }
    // Copies from `from` to `to` in pieces of N bytes until `end` is reached
    // or passed; each piece's source lies wholly before its destination.
    template <int N>
    static void copy_in(uint8_t* to, const uint8_t* from, const uint8_t* end) {
        do {
            std::memcpy(to, from, N);
            to += N;
            from += N;
        } while (to < end);
    }
    // The same where the whole copy fits (none cut at the stated size),
    // sixteen bytes at a time where they do not overlap.
    static void copy_whole(uint8_t*& to, int len, int dist) {
        const uint8_t* from = to - dist - 1;
        uint8_t* end = to + len;
        if (dist >= 31) {
            copy_in<32>(to, from, end);
        } else if (dist >= 15) {
            copy_in<16>(to, from, end);
        } else if (dist >= 7) {
            copy_in<8>(to, from, end);
        } else if (dist == 0) {
            std::memset(to, *from, std::size_t(len));
        } else {
            for (int k = 0; k < len; ++k) to[k] = from[k];
        }
        to = end;
    }
    static void copy_at(uint8_t*& to, std::size_t& left, int len, int dist) {
        std::size_t n = std::min<std::size_t>(std::size_t(len), left);
        const uint8_t* from = to - dist - 1;
        if (dist >= 7) {
            // No overlap within a word: eight bytes at a time.
            for (std::size_t k = 0; k < n; k += 8) std::memcpy(to + k, from + k, 8);
        } else if (dist == 0) {
            std::memset(to, *from, n);
        } else {
            for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
        }
        to += n;
        left -= n;
    }
    // For a tight loop that keeps them in locals: the write position, the
    // last one at which a token fits without reserve(), and commit() to
    // hand them back.
    uint8_t* pos() { return buf_.get() + at_; }
    const uint8_t* room_end() const { return buf_.get() + cap_ - kMargin; }
    void commit(uint8_t* to, std::size_t left) {
        at_ = std::size_t(to - buf_.get());
        left_ = left;
    }
    void flush() {
        dst_.write(buf_.get() + hist_, at_ - hist_);
    }

    // kMargin is the room kept for one token: the longest copy a stream can
    // state is symbol 285 plus eight bits, 287 bytes. The slack behind the
    // buffer takes what the last chunk of a copy writes too far.
    static constexpr std::size_t kMargin = 288;

private:
    static constexpr std::size_t kSpan = 1 << 16, kSlack = 32;
    Sink& dst_;
    std::size_t hist_, cap_;
    std::unique_ptr<uint8_t[]> buf_;
    std::size_t at_;
    std::size_t left_;
};

// The main loop of expansion for one method's symbol and distance decoders
// (sym gives -1 for a malformed length list).
template <class Sym, class Dist>
Result expand_tokens(BitReader& r, Window& out, Sym sym, Dist dist) {
    while (!out.done()) {
        if (r.overrun()) break;
        out.reserve();
        int c = sym();
        if (c < 0) {
            out.flush();
            return Result::BadLengths;
        }
        if (c < 256)
            out.literal(uint8_t(c));
        else
            out.copy(c - 253, dist());
    }
    out.flush();
    return r.overrun() ? Result::Truncated : Result::Ok;
}

// Method 3: a block's tokens go by the tight loop, a block's header and
// the window's flushes by the ordinary one.
Result expand_blocks(BitReader& r, Window& out, BlockDecoder& blocks) {
    while (!out.done()) {
        if (r.overrun()) break;
        out.reserve();
        if (blocks.left() > 0) {
            blocks.run(r, out);
            continue;
        }
        int c = blocks.bad ? -1 : blocks.symbol(r);
        if (c < 0) {
            out.flush();
            return Result::BadLengths;
        }
        if (c < 256)
            out.literal(uint8_t(c));
        else
            out.copy(c - 253, blocks.distance(r));
    }
    out.flush();
    return r.overrun() ? Result::Truncated : Result::Ok;
}

}  // namespace

Result expand(Source& src, Sink& dst) {
    uint8_t head[4] = {};
    std::size_t got = 0;
    while (got < 4) {
        std::size_t n = src.read(head + got, 4 - got);
        if (n == 0) break;
        got += n;
    }
    if (got < 4) return Result::Truncated;
    uint32_t word = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                    uint32_t(head[3]) << 24;
    int method = int(word >> 30);
    uint32_t size = word & 0x3FFFFFFF;
    BitReader r(src);
    int dictbits = method >= 1 ? 12 + r.bit() : 12;
    Params p = params(method, dictbits);
    Window out(dst, p.dict, p.longest, size);
    if (method == 3) {
        BlockDecoder blocks(p);
        return expand_blocks(r, out, blocks);
    }
    AdaptiveModel model;
    model.start(p.nsym, p.longest, method == 2, p.dict);
    if (method == 2) {
        return expand_tokens(
            r, out, [&] { return model.decode_symbol(r); },
            [&] { return model.decode_distance(r, long(size - out.left())); });
    }
    DecodeTable fixed;
    fixed.build(fixed_lengths(fixed_table(p), p.np));
    return expand_tokens(
        r, out, [&] { return model.decode_symbol(r); }, [&] { return (fixed.decode(r) << 6) + int(r.get(6)); });
}

}  // namespace crunch
