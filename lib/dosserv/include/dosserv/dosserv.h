// DOS services library: file handles, existence tests and wildcard scans,
// file dates, the system clock, the environment and the string routines the
// programs of the suite were written against.
//
// Every routine keeps its DOS contract: it returns a 16-bit status word
// (0 success, the DOS error code, 99 when no code applies, a small negative
// number for a refused argument) and hands every other result back through
// its out arguments. Nothing throws and nothing prints.
//
// Paths are DOS texts ("C:\TARN\MAIL\12.HTM", "/SRV/BBS/MAIL\12.HTM"); they
// are translated to the host's file system only at the call (see hostpath.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dos {

// DOS error codes the suite meets. Linux errno values are folded onto these.
inline constexpr int16_t kOk = 0;
inline constexpr int16_t kErrInvalidFunction = 1;
inline constexpr int16_t kErrFileNotFound = 2;
inline constexpr int16_t kErrPathNotFound = 3;
inline constexpr int16_t kErrTooManyOpen = 4;
inline constexpr int16_t kErrAccessDenied = 5;
inline constexpr int16_t kErrInvalidHandle = 6;
inline constexpr int16_t kErrInvalidAccess = 12;
inline constexpr int16_t kErrNotSameDevice = 17;  // a rename across file systems
inline constexpr int16_t kErrNoMoreFiles = 18;
inline constexpr int16_t kErrWriteFault = 29;
inline constexpr int16_t kErrGeneralFailure = 31;
inline constexpr int16_t kErrDiskFull = 39;
inline constexpr int16_t kErrFileExists = 80;
inline constexpr int16_t kErrNoCode = 99;
inline constexpr int16_t kRefused = -1;

// Open modes of openfil.
enum : int { kRead = 0, kWrite = 1, kReadWrite = 2 };
// Seek methods of seekfil: where the offset counts from.
enum : int { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

// File attribute bits, as in a DOS directory entry and the scan masks.
enum : uint8_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolume = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

// Scan masks: normal files and folders; every file, hidden and system ones
// included, but no folder.
inline constexpr int kScanFilesAndFolders = kAttrDirectory;
inline constexpr int kScanAllFiles = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
static_assert(kScanAllFiles == 0x27);

// --- File handles ----------------------------------------------------------

// Opens an existing file. mode 0 read, 1 write, 2 read/write; 3 is passed on
// and refused as DOS refuses it (status 12, the code also stored in handle).
// Status 2 when the file does not exist, 3 when its directory does not, 5 for
// a directory or a file that may not be opened so.
// Returns -1 for a mode outside 0-3 and leaves handle untouched.
int16_t openfil(const char* path, int mode, int16_t& handle);

// Creates a file, or truncates an existing one to length 0, open read/write.
// attr 0 makes a normal file; bit 01h makes it read-only once closed.
// Status 5 when the name is a directory or write-protected, 3 when a directory
// on the way does not exist. On failure handle holds the error code.
int16_t creatfil(const char* path, int attr, int16_t& handle);

// Creates a new file that must not exist yet (DOS function 5Bh). Status 80
// when any file resolving to that name exists; it is never touched.
int16_t creatnew(const char* path, int attr, int16_t& handle);

// Reads up to count bytes. Status 0 with got < count at end of file, and
// got 0 at end of file. Never writes more than count bytes into buf.
int16_t readfil(int16_t handle, uint32_t count, void* buf, uint32_t& got);

// Writes count bytes. A disk that fills up part-way gives status 0 with
// put < count, as DOS reports it; callers that must not lose data compare
// put with count. Nothing written at all on an error gives its code.
int16_t writefil(int16_t handle, uint32_t count, const void* buf, uint32_t& put);
// Writes all count bytes: status 0 only when every one of them went out; a
// short write, as on a full disk, gives 39.
int16_t writeall(int16_t handle, uint32_t count, const void* buf);

// Moves the file pointer: method 0 (kFromStart), 1 (kFromCurrent) or 2
// (kFromEnd); 3 is refused with status 1 as DOS refuses it. Returns -1 for a
// method outside 0-3 and leaves pos untouched.
int16_t seekfil(int16_t handle, int method, int32_t offset, int32_t& pos);

// Reads up to count bytes at offset, and writes all count bytes at
// offset, without moving the file pointer (one system call where a seek and
// a read or write take two). Status and got as readfil's and writeall's.
int16_t readat(int16_t handle, int32_t offset, uint32_t count, void* buf, uint32_t& got);
int16_t writeat(int16_t handle, int32_t offset, uint32_t count, const void* buf);

// Closes a handle; status 6 for a handle that is not open.
int16_t closefil(int16_t handle);

// Reads and sets the DOS packed date and time of an open file's last change
// (DOS function 57h). The date and time are local time.
int16_t getftime(int16_t handle, uint16_t& date, uint16_t& time);
int16_t setftime(int16_t handle, uint16_t date, uint16_t time);

// Deletes a file (DOS function 41h). Status 2 when it does not exist, 5 for a
// directory.
int16_t delfil(const char* path);

// Renames a file (DOS function 56h). It never replaces an existing file: when
// the new name resolves to another existing entry the status is 5 and both
// files stay as they were. Status 2 when the old file does not exist.
int16_t renamfil(const char* oldpath, const char* newpath);

// --- Directory scans ---------------------------------------------------------

// The 43-byte DOS find block. Bytes 0-20 carry the scan's continuation,
// byte 21 the attribute, 22-23 the time, 24-25 the date, 26-29 the size and
// 30-42 the name, NUL-terminated.
struct filstruc {
    uint8_t raw[43] = {};

    uint8_t attribute() const { return raw[21]; }
    uint16_t time() const { return uint16_t(raw[22] | raw[23] << 8); }
    uint16_t date() const { return uint16_t(raw[24] | raw[25] << 8); }
    uint32_t size() const {
        return uint32_t(raw[26]) | uint32_t(raw[27]) << 8 | uint32_t(raw[28]) << 16 |
               uint32_t(raw[29]) << 24;
    }
    const char* name() const { return reinterpret_cast<const char*>(raw + 30); }
};
static_assert(sizeof(filstruc) == 43);

// Finds the first directory entry matching a path whose last component may
// hold the wildcards * and ?. Matching is the DOS one: name and extension
// apart, ignoring case; with wildcards only entries with valid 8.3 names are
// seen. Normal files always pass the attribute mask; hidden, system and
// directory entries only when their bit is in it. Entries come in byte order
// of their names. Status 0 and the buffer filled, 18 when nothing matches,
// 3 when the directory does not exist.
int16_t findfrst(const char* path, int attrmask, filstruc& buf);

// The next match of the scan started in buf; 18 when there is no more.
int16_t findnext(filstruc& buf);

// The whole name of the entry the buffer holds; the name field at byte 30
// has room for 12 characters, which a name found without wildcards may pass.
std::string findname(const filstruc& buf);

// The entries findfrst and findnext give for path and the mask, in their
// order, by name with their kind (the attribute less its read-only bit):
// where the folder's listing tells an entry's kind, the entry itself is not
// looked at. Status as findfrst gives it (18 when nothing matches).
struct FoundName {
    std::string name;
    uint8_t attr;
};
int16_t findnames(const char* path, int attrmask, std::vector<FoundName>& out);

// The files of a wildcard path's folder that findfrst does not see because
// their names are not valid 8.3 names, though they match the last component
// as a shell pattern would (* any run of characters, ? one, letters without
// regard to case; "X.*" also takes names without a dot), in byte order;
// hidden ones (a leading dot) are left out. Empty for a path without
// wildcards.
std::vector<std::string> findlong(const char* path);

// 1 when a file (not a directory) matches the path, else 0. Uses its own
// find buffer and the mask kScanAllFiles.
int filexist(const char* path);

// The 32-bit size of the first entry findfrst finds for path with the mask
// kScanAllFiles: status 0 and size set, or the search's status with size
// untouched.
int16_t filesize(const char* path, uint32_t& size);

// --- Clock -------------------------------------------------------------------

void sysidate(int& year, int& month, int& day);
void sysitime(int& hour, int& minute, int& second, int& hundredths);

// A clock reading, local time.
struct ClockReading {
    int year, month, day, hour, minute, second, hundredths;
};

// The clock the suite reads. By default the host's local time; the variable
// TARN_CLOCK="YYYY-MM-DD HH:MM:SS" fixes it for repeatable runs, and a program
// (the headless console) may install its own source.
using ClockSource = ClockReading (*)();
void set_clock_source(ClockSource source);  // nullptr restores the default
ClockReading read_clock();
// The time a TARN_CLOCK text names, normalised as the clock reads it; false
// for a text that names none.
bool clock_start(const char* text, ClockReading& start);

// DOS packed date ((year-1980)<<9 | month<<5 | day) and time
// (hour<<11 | minute<<5 | second/2).
uint16_t pack_date(int year, int month, int day);
uint16_t pack_time(int hour, int minute, int second);
void unpack_date(uint16_t date, int& year, int& month, int& day);
void unpack_time(uint16_t time, int& hour, int& minute, int& second);

// --- Environment and strings --------------------------------------------------

// Looks a variable up by its exact name and gives its whole value.
// Returns 0 when found (value copied), 99 when the variable is not set.
int16_t envget2(const char* name, std::string& value);

// Index of the first c in s, or -1; searching for NUL gives the length.
int strchind(int c, const char* s);

// Index in text where pattern first occurs, or -1; an empty pattern never
// matches.
int strindex(const char* pattern, const char* text);

// Copies at most count characters of src from index start into dst, which
// holds capacity bytes, and terminates it. Returns the number copied, or
// -1 start < 0, -2 capacity < 1, -3 src ends before start, -4 count < 0,
// -5 count > capacity - 1 (checked in that order; nothing copied then).
int strsub(const char* src, char* dst, int start, int count, int capacity);

inline uint16_t hiword(uint32_t value) { return uint16_t(value >> 16); }

// Byte copies of the far and near kinds; the areas may overlap.
void segmov(std::size_t n, const void* src, void* dst);
void varmov(std::size_t n, const void* src, void* dst);
// Copies n bytes in descending order; src and dst point at the last byte of
// each area (for moving text towards higher addresses within one buffer).
void revmov(std::size_t n, const void* src, void* dst);
// Sets n bytes to value.
void bytfill(std::size_t n, int value, void* dst);

// Reads a whole file into out. Status 0, or the code of the failure to open
// or read it.
int16_t readall(const char* path, std::string& out);

// The files of one folder named exactly as a scan of it spelt them, read
// and deleted through the folder held open: no look-up of each name, and
// one update of the folder's kept names for all the deletions, made by
// finish() or when the object goes; either must come before any other call
// of the library looks in the folder. A name the folder no longer holds so
// spelt is looked up as any path is. Statuses as readall and delfil give
// them.
class ScannedFiles {
public:
    // folder: a DOS path of the folder ending in a separator, or empty for
    // the current one.
    explicit ScannedFiles(std::string folder);
    ~ScannedFiles();
    ScannedFiles(const ScannedFiles&) = delete;
    ScannedFiles& operator=(const ScannedFiles&) = delete;

    int16_t readall(const std::string& name, std::string& out);
    int16_t delfil(const std::string& name);
    void finish();

private:
    std::string folder_;  // as given
    std::string host_;    // its host path, without a final separator
    int fd_ = -1;
    std::vector<std::string> gone_;
};

// Reads up to n bytes from offset off of a file, opening and closing it.
// Status 0 with got the number read (fewer at the end of the file), or the
// code of the failure to open, seek or read, with got 0.
int16_t readat(const char* path, int32_t off, void* data, uint32_t n, uint32_t& got);

// Writes n bytes at offset off of an existing file (opened read/write).
// Status 0 only when all of them were written.
int16_t writeat(const char* path, int32_t off, const void* data, uint32_t n);

// Creates a new file that must not exist yet holding the n bytes, whole or
// not at all (through SafeOutput::open_new: a crash never leaves it empty or
// cut). Status 0 only when all of them are on the disk under the name; 80
// when a file by that name exists (it is never touched); on any other
// failure no file is left. With sync_folder false the folder is not forced:
// the caller calls syncdir once for a batch before relying on the names.
int16_t writenew(const char* path, const void* data, uint32_t n, bool sync_folder = true);

// Cuts a file back to length bytes: a write of no bytes at that position
// ends the file there. The handle's form leaves the pointer at the new end;
// the path's form opens the file for writing and closes it again.
int16_t cutfil(int16_t handle, int32_t length);
int16_t cutfil(const char* path, int32_t length);

// --- Durability ---------------------------------------------------------------
//
// What the suite writes survives a crash or a power cut in one of two ways:
// a new or replaced file is written whole under a temporary name, forced to
// the disk, renamed into place and its folder forced too (SafeOutput); bytes
// appended to an existing file are forced to the disk (syncfil) before
// anything that depends on them is marked, stamped or deleted. A run forces
// each file once, after its last write, not once per record.

// Forces an open file's bytes and length to the disk. Status 0 or the code
// of the failure (a failed fsync means the bytes may be lost).
int16_t syncfil(int16_t handle);

// Forces a folder's entries (the names created, renamed or deleted in it) to
// the disk. path names a folder, or a file whose folder is meant when it is
// not a folder itself. Status 0 or the failure's code.
int16_t syncdir(const char* path);

// Forces everything written on the file system that holds path (a folder or
// a file) to the disk: one call for many files. Status 0 or the failure's
// code.
int16_t syncfs(const char* path);

// Removes the temporaries SafeOutput left in a folder after a killed run:
// the hidden ".NAME.PID.XXXXXX" files whose process no longer runs. keep
// decides by the target's name (NAME) which temporaries are of the caller's
// kind; without it every dead one goes. Gives the host paths removed, so
// that the caller can tell them.
using TempKind = bool (*)(const std::string& target_name);
std::vector<std::string> sweeptemps(const char* folder, TempKind kind = nullptr);

// --- Whole-file replacement ------------------------------------------------------

// Writes a new version of an output file so that a reader sees either the old
// file or the new one, never a torn one, and so that after a crash or a power
// cut the file is the old one or the whole new one: the bytes go to a
// temporary file in the same folder, which is forced to the disk and replaces
// the old file only when it is complete; the folder is forced afterwards.
// A replaced file keeps its permissions, owner and group; a new one gets
// new_mode (octal, before the umask) or the default for new files when
// new_mode is -1.
class SafeOutput {
public:
    SafeOutput() = default;
    ~SafeOutput();  // an output not committed is thrown away
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Starts the output. Status 0, or the code of the failure to create the
    // temporary file.
    int16_t open(const char* path, int new_mode = -1);
    // Starts the output of a file that must not exist yet: commit then never
    // replaces a file (status 80 when one resolving to that name exists by
    // then, and the output is thrown away). Status 80 already here when the
    // file exists.
    int16_t open_new(const char* path, int new_mode = -1);
    // Appends bytes. Status 0, or the code of the first failure (a short
    // write on a full disk counts as one); later writes then do nothing.
    int16_t write(const void* data, std::size_t n);
    // The handle of the temporary file, for seeking and rewriting.
    int16_t handle() const { return handle_; }
    // Makes the output the file: forces it to the disk, renames it into place
    // and, unless sync_folder is false (the caller then calls syncdir once
    // for a batch before relying on the names), forces the folder. Status 0,
    // or the code of the failure; on any failure, earlier or now, the old
    // file stays as it was.
    int16_t commit(bool sync_folder = true);
    // The two halves of commit, for a set of files that must change
    // together: finish forces the temporary to the disk and closes it; place
    // renames it into place (the folder is not forced). With force false
    // finish only closes it: the caller forces many temporaries at once
    // (syncfs) before it places any of them.
    int16_t finish(bool force = true);
    int16_t place();
    // Throws the output away; the old file stays as it was.
    void discard();
    // The host path of the file being written.
    const std::string& target() const { return target_; }

private:
    friend class NewFileBatch;
    int16_t start(const char* path, int new_mode, bool exclusive);

    int16_t handle_ = -1;
    int16_t error_ = 0;
    bool exclusive_ = false;
    bool finished_ = false;
    std::string temp_;
    std::string target_;
};

// Replaces several files together: each is written whole under its
// temporary name, and they are renamed into place only when every one of
// them is complete and on the disk; their folders are forced afterwards.
// A failure before the renames leaves every old file as it was.
class OutputSet {
public:
    // Starts one more output of the set; its status is that of open.
    SafeOutput& add(const char* path, int new_mode, int16_t& status);
    // Status 0, or the first failure (then nothing was renamed when the
    // failure came before the renames).
    int16_t commit();
    void discard();
    std::size_t size() const { return outs_.size(); }
    SafeOutput& operator[](std::size_t i) { return *outs_[i]; }

private:
    std::vector<std::unique_ptr<SafeOutput>> outs_;
};

// Creates many new files at the cost of one forcing for all of them: each
// file is written whole under its temporary name (not forced yet); commit
// then forces them all to the disk at once (syncfs on their file system),
// renames each into place, never replacing a file, and forces their folders
// once. A file appears under its name only when it is whole on the disk, so
// a crash or a power cut at any point leaves each one whole or absent (its
// temporary is swept by a later run). Keep a batch bounded (some thousand
// files): what it holds waits for the commit.
class NewFileBatch {
public:
    NewFileBatch() = default;
    ~NewFileBatch();  // the files not committed are thrown away
    NewFileBatch(const NewFileBatch&) = delete;
    NewFileBatch& operator=(const NewFileBatch&) = delete;

    // Writes the n bytes of a new file that must not exist yet under a
    // temporary beside path. Status 0 (the file is number size() - 1 of the
    // batch), 80 when a file resolving to path exists, or the code of the
    // failure; nothing is left of a file that fails.
    int16_t add(const char* path, const void* data, std::size_t n, int new_mode = -1);
    std::size_t size() const { return files_.size(); }
    bool empty() const { return files_.empty(); }
    // The bytes the batch holds.
    std::size_t bytes() const { return bytes_; }
    // Has the next commit force the file system of path's folder even when
    // the batch holds no file there: bytes appended in place to files of
    // it reach the disk with the batch.
    int16_t also_force(const char* path);
    // Whether a commit has anything to do.
    bool pending() const { return !files_.empty() || force_; }
    // Forces every file to the disk, renames each into place and forces the
    // folders. When a file's name was taken since add, another(i) may give
    // (as a DOS path) a name to try instead; an empty one gives up with 80.
    // Status 0 when every file is under its name and on the disk; otherwise
    // the first failure, and status(i) tells each file's (0: placed; only a
    // failure to force the folders leaves placed files not yet durable: it
    // is then every file's status). A failure to force the files places
    // none. The batch is empty afterwards, its results kept until the next
    // add.
    int16_t commit(const std::function<std::string(std::size_t)>& another = {});
    // After commit: 0, or the failure to force the files or their folders
    // (then nothing of the batch, nor what also_force named, may be taken
    // as on the disk).
    int16_t forced() const { return forced_; }
    // After commit: file i's status and the host path it went to.
    int16_t status(std::size_t i) const { return status_[i]; }
    const std::string& target(std::size_t i) const { return placed_[i]; }
    // Throws every file not committed away; drop_last the last one added.
    void discard();
    void drop_last();

private:
    std::vector<std::unique_ptr<SafeOutput>> files_;
    std::vector<std::pair<std::string, int>> folders_;  // host folder, its descriptor
    std::vector<int16_t> status_;
    std::vector<std::string> placed_;
    std::size_t bytes_ = 0;
    bool committed_ = false;
    bool force_ = false;
    int16_t forced_ = 0;
    int16_t watch(const std::string& dir);
};

// Writes a whole file through SafeOutput. Status 0 or the failure's code.
int16_t savefil(const char* path, const void* data, std::size_t n, int new_mode = -1);

// A SafeOutput fed in small pieces: the bytes collect in memory and go out
// in large writes. The status is that of the first failure; after it the
// bytes put are dropped, and commit keeps the old file.
class BufferedOutput {
public:
    int16_t open(const char* path, int new_mode = -1) { return status_ = file_.open(path, new_mode); }
    void put(const void* data, std::size_t n);
    // Writes what the buffer holds; the status so far.
    int16_t flush();
    // Flushes and makes the output the file. Status 0, or the first failure.
    int16_t commit();
    int16_t status() const { return status_; }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    SafeOutput file_;
    std::vector<uint8_t> buf_;
    int16_t status_ = 0;
};

}  // namespace dos
