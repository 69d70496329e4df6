// DOS file semantics on a Linux file system: path translation, 8.3 names and
// wildcard matching, and the folding of errno onto DOS error codes.
// Every file operation of the library goes through here; nothing above the
// library sees a host path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos::host {

// Translates a DOS path text into a host path.
//  - '\' and '/' both separate components; a run of them counts as one.
//  - A drive letter "X:" is replaced by $TARN_DRIVE_X when that is set, and
//    dropped otherwise.
//  - Each component is resolved in its directory: the exact name when it
//    exists, else the entry equal to it ignoring ASCII case (the first in byte
//    order when several are). A component that does not exist is used as
//    written, and so is everything after it.
std::string translate(std::string_view dospath);

// What a translation learnt of the entry the path names. Present: the host
// path names an existing entry. Absent: the folder was found a folder and no
// entry of that name is in it in any letter case. Unknown: not looked at
// (a path translated component by component). Both answers stand for the
// moment of the call, like any look at a file system.
enum class Entry { Unknown, Absent, Present };
std::string translate(std::string_view dospath, Entry& entry);

// The host path a DOS path text leads to, as translate gives it, made
// absolute against the current folder; a folder keeps its final separator.
// For messages that tell a sysop which folder was meant.
std::string absolute(std::string_view dospath);

// Tells the kept folder names that the library itself created (or removed)
// the entry at hostpath, so the folder need not be read again.
void note_change(const std::string& hostpath, bool exists_now);
// The same for entries the library removed from host folder dir (a path as
// translate gives a folder: no final separator), with one look at it.
void note_removed(const std::string& dir, const std::vector<std::string>& names);
// The same for an entry the library renamed from one host path to another.
void note_rename(const std::string& from, const std::string& to);

// The folder part and the last component of a DOS path, split at its last
// separator (or after a drive letter). The folder keeps its separator.
void split_last(std::string_view dospath, std::string_view& folder, std::string_view& last);

// A valid DOS 8.3 name: 1-8 name characters, optionally a dot and 1-3
// extension characters, none of them blank, control or " * + , / : ; < = > ? [ \ ] |.
// Letter case does not matter here.
bool valid_83(std::string_view name);

bool has_wildcards(std::string_view name);

// DOS wildcard match of an 8.3 name: name and extension are matched apart,
// '*' fills the rest of its part with '?', '?' matches any character or the
// padding, letters compare without regard to case.
bool wild_match(std::string_view pattern, std::string_view name);

// True when two names are equal ignoring ASCII case.
bool same_name(std::string_view a, std::string_view b);

// The DOS error code for an errno value.
int16_t dos_error(int err);

// The DOS code for a path that was not found: 3 when its folder is missing
// too, else 2.
int16_t missing_code(const std::string& hostpath);

// The DOS code for a failure errno on the entry at hostpath: for a missing
// entry the code missing_code gives, else dos_error's.
int16_t path_error(const std::string& hostpath, int err);

}  // namespace dos::host
