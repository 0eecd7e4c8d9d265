// The DOS view of a host directory (see dos_drive.h) and the cache of views.
//
// A look at a directory that is not kept reads its entries (getdents, a few
// calls for thousands of names) and classifies only those whose DOS names
// the call asks for: one name for an open or a create, the names a pattern
// matches for a search, all of them only for the listing of what DOS does not
// see.  The entry's type comes from readdir; the status is asked for only
// for symlinks and where the file system does not tell the type.  The names
// read serve the next looks too while the directory's times show no change
// and it had not changed just before it was read (see kSettledSeconds): a
// run that only reads lists a large directory once.  A large directory's
// listing is watched besides (inotify, the watch made before the directory
// is read): it then serves every later look however recently the directory
// changed, brought up to date with the names the kernel has told of (each
// looked at anew), so that a run that changes it too (a save makes and
// removes its journal beside the file) reads it once.  The watch's cost (its
// end, below, most of it) is less than one reading of such a directory.
//
// Keeping views saves even that pass: the kernel tells of every change to
// the directory (inotify, one event per entry created, removed or renamed,
// queued before the call that made it returns), and the view classifies just
// the names that changed, on its next use.  But inotify has its price: its
// set-up, a view classifying every entry, and an end that waits for the
// kernel (about 10 ms), which is handed to a process of its own (EndInotify)
// but still costs the making of that process; a one-shot run (a dump of one
// file, a report) would pay it for nothing.  So views are kept only once
// listing anew has cost more (kListingBudget), or from the start where the
// machine is told to keep them.  Only a directory read again counts: a kept
// view must read every directory once too, so a first reading costs the
// same either way, and a run that looks at each directory once (as a
// one-shot tool does) never keeps views, while one that keeps reading a
// directory that changes (an install) comes to keep them within a few
// milliseconds.  Where inotify is not to be had, every look lists anew.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/sim/dos_drive.h"
#include "pc/sim/dos_names.h"

namespace sim {

const std::string kWholeDirectory;
const std::string kNoEntries = "-";

namespace {

constexpr uint32_t kGone = DirView::kNone - 1;  // a removed slot of an index

uint64_t HashOf(const char* s, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(s[i])) * 1099511628211ull;
    return h ^ (h >> 29);
}

// What DOS name an entry read shows as.
enum NameKind : uint8_t {
    kPlainName,  // ASCII: its DOS name is its capitals
    kOtherName,  // its DOS name is its full reading (HostNameToDos)
    kNoDosName,  // none
    kGoneName,   // an entry no longer there (a watched listing's)
};

// Puts item number i of a listing, whose DOS name laid out is laid, in the
// listing's index by those names (open addressing; it has room).
void PutInIndex(std::vector<uint32_t>& table, const char* laid, uint32_t i) {
    size_t mask = table.size() - 1;
    for (size_t at = HashOf(laid, 11) & mask;; at = (at + 1) & mask)
        if (table[at] == DirView::kNone) {
            table[at] = i;
            return;
        }
}

// The key of a DOS name's bytes (12 at most, 0 after its end): the first 8
// in high, the first the most significant, the other 4 in low, so that keys
// compare as the names do as strings.
void KeyOf(const uint8_t b[12], uint64_t* high, uint32_t* low) {
    *high = 0;
    for (int k = 0; k < 8; ++k) *high = *high << 8 | b[k];
    *low = uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | b[11];
}

bool Dots(const char* n) { return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])); }

// What DOS name an entry read shows as (see Listing::Item): an ASCII name is
// judged here, without copies, by the rules of HostNameToDos; any other by
// HostNameToDos itself.
uint8_t KindOfName(const char* host, char laid[11]) {
    size_t n = 0;
    bool ascii = true;
    for (; host[n]; ++n) ascii = ascii && uint8_t(host[n]) < 0x80;
    if (ascii) return LayOut(host, n, laid) ? kPlainName : kNoDosName;
    std::string dos, why;
    if (!HostNameToDos(host, &dos, &why)) return kNoDosName;
    LayOut(dos.data(), dos.size(), laid);
    return kOtherName;
}

// A plain name's code: the 11 places of its laid-out form as digits of base
// 54, the first the most significant.  A place of the name holds its
// character, or, where the name has ended, a mark ('.' before an extension,
// else the end) and then the end; a place of the extension its character or
// the end.  The end is 0 and the others go in the order of their bytes, so
// the codes compare as the names do as strings ("A!" < "A.B" < "A0").
constexpr uint64_t kBase = 54;
struct PlainDigits {
    uint8_t digit[256] = {};  // 0: not in a plain name
    char character[kBase] = {};
    uint8_t dot = 0;
    constexpr PlainDigits() {
        uint8_t next = 1;
        for (int c = 0x21; c < 0x80; ++c) {
            bool mark = false;
            for (const char* m = "!#$%&'()-@^_`{}~"; *m; ++m) mark = mark || *m == c;
            if (mark || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
                digit[c] = next;
                character[next++] = char(c);
            }
        }
        dot = digit[int('.')];
    }
};
constexpr PlainDigits kPlainDigits;

}  // namespace

uint64_t PlainCode(const char* name, size_t n) {
    if (n == 0 || n > 12) return 0;
    uint8_t d[11] = {};
    size_t i = 0;
    for (; i < n && name[i] != '.'; ++i) {
        if (i == 8) return 0;
        d[i] = kPlainDigits.digit[uint8_t(name[i])];
        if (d[i] == 0) return 0;
    }
    if (i == 0) return 0;
    if (i < n) {
        // An extension of one to three after the dot.
        size_t ext = n - i - 1;
        if (ext == 0 || ext > 3) return 0;
        if (i < 8) d[i] = kPlainDigits.dot;
        for (size_t k = 0; k < ext; ++k) {
            uint8_t x = kPlainDigits.digit[uint8_t(name[i + 1 + k])];
            if (x == 0 || x == kPlainDigits.dot) return 0;
            d[8 + k] = x;
        }
    }
    uint64_t code = 0;
    for (uint8_t x : d) code = code * kBase + x;
    return code;
}

uint64_t PlainCodeOfLaidOut(const char* laid) {
    char name[12];
    size_t n = 0;
    for (size_t i = 0; i < 8 && laid[i] != ' '; ++i) name[n++] = laid[i];
    if (laid[8] != ' ') {
        name[n++] = '.';
        for (size_t i = 8; i < 11 && laid[i] != ' '; ++i) name[n++] = laid[i];
    }
    uint64_t code = PlainCode(name, n);
    // Blanks inside a part (which no name has) would not come back.
    return code && PlainMatches(code, laid) ? code : 0;
}

size_t PlainName(uint64_t code, char name[13]) {
    uint8_t d[11];
    for (size_t i = 11; i-- > 0; code /= kBase) d[i] = uint8_t(code % kBase);
    size_t n = 0;
    for (size_t i = 0; i < 8 && d[i] != 0 && d[i] != kPlainDigits.dot; ++i) name[n++] = kPlainDigits.character[d[i]];
    if (d[8] != 0) {
        name[n++] = '.';
        for (size_t i = 8; i < 11 && d[i] != 0; ++i) name[n++] = kPlainDigits.character[d[i]];
    }
    name[n] = '\0';
    return n;
}

bool PlainMatches(uint64_t code, const char* pattern) {
    // The places the pattern fixes, from the last (an extension tells most,
    // and its digits come first).
    size_t first = 0;
    while (first < 11 && pattern[first] == '?') ++first;
    for (size_t i = 11; i-- > first; code /= kBase) {
        uint8_t x = uint8_t(code % kBase);
        char c = x == 0 || x == kPlainDigits.dot ? ' ' : kPlainDigits.character[x];
        if (pattern[i] != '?' && pattern[i] != c) return false;
    }
    return true;
}

void DirView::SortCodes() const {
    if (plainSorted_) return;
    std::sort(plain_.begin(), plain_.end());
    plainSorted_ = true;
}

bool DirView::HasPlain(uint64_t code) const {
    if (PlainCount() == 0) return false;
    SortCodes();
    return std::binary_search(plain_.begin(), plain_.end(), code) ||
           std::binary_search(plainTail_.begin(), plainTail_.end(), code);
}

void DirView::AddCode(uint64_t code) {
    if (!plainSorted_) {
        plain_.push_back(code);
        return;
    }
    plainTail_.insert(std::lower_bound(plainTail_.begin(), plainTail_.end(), code), code);
    if (plainTail_.size() < 256) return;
    // Merged from the back, in place; room for a quarter more at a time.
    size_t n = plain_.size(), k = plainTail_.size();
    if (plain_.capacity() < n + k) plain_.reserve(std::max(n + k, n + n / 4));
    plain_.resize(n + k);
    size_t i = n, j = k, w = n + k;
    while (j > 0) plain_[--w] = i > 0 && plain_[i - 1] > plainTail_[j - 1] ? plain_[--i] : plainTail_[--j];
    plainTail_.clear();
}

void DirView::TakeCodes(std::vector<uint64_t>* codes) {
    codes->clear();
    codes->swap(plain_);
    codes->insert(codes->end(), plainTail_.begin(), plainTail_.end());
    std::vector<uint64_t>().swap(plainTail_);
    plainSorted_ = false;
}

bool DirView::RemoveCode(uint64_t code) {
    if (PlainCount() == 0) return false;
    SortCodes();
    for (std::vector<uint64_t>* codes : {&plainTail_, &plain_}) {
        auto at = std::lower_bound(codes->begin(), codes->end(), code);
        if (at != codes->end() && *at == code) {
            codes->erase(at);
            return true;
        }
    }
    return false;
}

uint32_t DirView::Store(const char* s, size_t n) {
    uint32_t at = uint32_t(names_.size());
    names_.append(s, n);
    names_.push_back('\0');
    return at;
}

// The slot of key in table: the one holding its entry, else the empty slot
// where it would go (the first removed one met, if any).
uint32_t* DirView::Slot(std::vector<uint32_t>& table, const char* key, size_t n, bool byDos) const {
    size_t mask = table.size() - 1;
    uint32_t* reuse = nullptr;
    for (size_t i = HashOf(key, n) & mask;; i = (i + 1) & mask) {
        uint32_t e = table[i];
        if (e == kNone) return reuse ? reuse : &table[i];
        if (e == kGone) {
            if (!reuse) reuse = &table[i];
            continue;
        }
        const char* name = names_.data() + (byDos ? entries_[e].dos : entries_[e].host);
        if (std::strncmp(name, key, n) == 0 && name[n] == '\0') return &table[i];
    }
}

void DirView::IndexEntry(uint32_t e) {
    auto grow = [&](std::vector<uint32_t>& table, size_t& used, bool byDos) {
        // At most three quarters full, removed slots counted; made anew at
        // half full at most, without them.
        if ((used + 1) * 4 <= table.size() * 3) return;
        size_t live = 1;
        for (uint32_t x : table) live += x != kNone && x != kGone;
        size_t size = 16;
        while (size < live * 2) size *= 2;
        std::vector<uint32_t> old(size, kNone);
        old.swap(table);
        used = 0;
        for (uint32_t x : old)
            if (x != kNone && x != kGone) {
                const char* k = names_.data() + (byDos ? entries_[x].dos : entries_[x].host);
                *Slot(table, k, std::strlen(k), byDos) = x;
                ++used;
            }
    };
    // An entry whose host name is its DOS name (nearly every one, where names
    // are stored as DOS stores them) is found by that name in byDos_ alone.
    Entry& entry = entries_[e];
    uint32_t* slot;
    if (entry.dos != entry.host) {
        grow(byHost_, usedHost_, false);
        const char* host = names_.data() + entry.host;
        slot = Slot(byHost_, host, std::strlen(host), false);
        if (*slot == kNone) ++usedHost_;
        *slot = e;
    }
    if (entry.dos == kNone) return;
    grow(byDos_, usedDos_, true);
    const char* dos = names_.data() + entry.dos;
    slot = Slot(byDos_, dos, std::strlen(dos), true);
    if (*slot == kNone || *slot == kGone) {
        if (*slot == kNone) ++usedDos_;
        entry.twin = kNone;
    } else {
        // A twin: the entry heads the names of its DOS name.
        entry.twin = *slot;
    }
    *slot = e;
}

void DirView::Index() {
    if (indexed_) return;
    indexed_ = true;
    for (uint32_t e = 0; e < entries_.size(); ++e)
        if (entries_[e].live) IndexEntry(e);
}

uint32_t DirView::Find(const std::string& host) const {
    if (uint64_t code = PlainCode(host.data(), host.size()); code && HasPlain(code)) return kPlain;
    if (entries_.empty()) return kNone;
    const_cast<DirView*>(this)->Index();
    if (!byHost_.empty()) {
        uint32_t e = *Slot(byHost_, host.data(), host.size(), false);
        if (e != kNone && e != kGone) return e;
    }
    // Else an entry whose DOS name is spelt as its host name (see IndexEntry).
    if (byDos_.empty()) return kNone;
    uint32_t first = *Slot(byDos_, host.data(), host.size(), true);
    for (uint32_t e = first == kGone ? kNone : first; e != kNone; e = entries_[e].twin)
        if (entries_[e].dos == entries_[e].host) return e;
    return kNone;
}

uint32_t DirView::SeenEntry(const std::string& dosName, bool* twinned) const {
    if (twinned) *twinned = false;
    // A regular file spelt as DOS stores the name is the one DOS sees.
    uint64_t code = PlainCode(dosName.data(), dosName.size());
    bool plain = code && HasPlain(code);
    if (entries_.empty()) return plain ? kPlain : kNone;
    const_cast<DirView*>(this)->Index();
    uint32_t first = byDos_.empty() ? kNone : *Slot(byDos_, dosName.data(), dosName.size(), true);
    if (first == kNone || first == kGone) return plain ? kPlain : kNone;
    if (plain) {
        if (twinned) *twinned = true;
        return kPlain;
    }
    if (entries_[first].twin == kNone) return first;
    if (twinned) *twinned = true;
    // The host name spelt as DOS stores the name, else the first in byte order.
    std::string stored = DosNameToHost(dosName);
    uint32_t least = first;
    for (uint32_t e = first; e != kNone; e = entries_[e].twin) {
        if (Host(e) == stored) return e;
        if (std::strcmp(Host(e), Host(least)) < 0) least = e;
    }
    return least;
}

std::string DirView::Seen(const std::string& dosName, bool* twinned) const {
    uint32_t e = SeenEntry(dosName, twinned);
    return e == kNone ? std::string() : e == kPlain ? dosName : std::string(Host(e));
}

bool DirView::SeenDirectory(const std::string& host) const {
    uint32_t e = Find(host);
    return e != kNone && Directory(e);
}

std::vector<std::pair<std::string, std::string>> DirView::Hidden() const {
    std::vector<uint32_t> order;
    for (uint32_t e = 0; e < entries_.size(); ++e)
        if (entries_[e].live) order.push_back(e);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return std::strcmp(Host(a), Host(b)) < 0; });
    std::vector<std::pair<std::string, std::string>> hidden;
    for (uint32_t e : order) {
        if (!Visible(e)) {
            hidden.push_back({Host(e), Why(e)});
            continue;
        }
        uint32_t seen = SeenEntry(Dos(e));
        if (seen != e) hidden.push_back({Host(e), "a case twin of " + Seen(Dos(e))});
    }
    return hidden;
}

std::vector<std::string> DirView::NamesOf(const std::string& laid) const {
    std::vector<std::string> names;
    char mine[11];
    for (uint32_t e = 0; e < entries_.size(); ++e)
        if (entries_[e].live && KindOfName(Host(e), mine) != kNoDosName && laid.size() == 11 &&
            std::memcmp(mine, laid.data(), 11) == 0)
            names.push_back(Host(e));
    // The entry kept by code, whose name is the laid-out one put together.
    if (uint64_t code = laid.size() == 11 ? PlainCodeOfLaidOut(laid.data()) : 0; code && HasPlain(code)) {
        char name[13];
        PlainName(code, name);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void DirView::AddPlain(const char* host, bool directory) {
    size_t n = std::strlen(host);
    if (uint64_t code = directory ? 0 : PlainCode(host, n)) {
        AddCode(code);
        return;
    }
    Entry entry;
    entry.host = Store(host, n);
    bool capitals = true;
    for (size_t i = 0; i < n; ++i) capitals = capitals && !(host[i] >= 'a' && host[i] <= 'z');
    if (capitals) {
        entry.dos = entry.host;
    } else {
        entry.dos = Store(host, n);
        for (size_t i = 0; i < n; ++i) {
            char& c = names_[entry.dos + i];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        }
    }
    entry.directory = directory;
    entry.live = true;
    Put(entry);
}

void DirView::Put(const Entry& entry) {
    uint32_t e;
    if (!free_.empty()) {
        e = free_.back();
        free_.pop_back();
        entries_[e] = entry;
    } else {
        e = uint32_t(entries_.size());
        entries_.push_back(entry);
    }
    if (indexed_) IndexEntry(e);
}

void DirView::Add(const std::string& host, const std::string* dos, bool directory, bool link, const std::string& why) {
    if (dos && !directory && !link && *dos == host)
        if (uint64_t code = PlainCode(host.data(), host.size())) {
            AddCode(code);
            return;
        }
    Entry entry;
    entry.host = Store(host.data(), host.size());
    if (dos) entry.dos = *dos == host ? entry.host : Store(dos->data(), dos->size());
    entry.directory = directory;
    entry.link = link;
    entry.live = true;
    if (!dos) {
        size_t w = std::find(whys_.begin(), whys_.end(), why) - whys_.begin();
        if (w == whys_.size()) whys_.push_back(why);
        entry.why = uint8_t(std::min<size_t>(w, 255));
    }
    Put(entry);
}

void DirView::Remove(const std::string& host) {
    if (uint64_t code = PlainCode(host.data(), host.size()); code && RemoveCode(code)) return;
    uint32_t e = Find(host);
    if (e == kNone) return;
    Entry& entry = entries_[e];
    if (entry.dos != entry.host) *Slot(byHost_, host.data(), host.size(), false) = kGone;
    if (entry.dos != kNone) {
        const char* dos = names_.data() + entry.dos;
        uint32_t* head = Slot(byDos_, dos, std::strlen(dos), true);
        if (*head == e) *head = entry.twin == kNone ? kGone : entry.twin;
        else
            for (uint32_t t = *head; t != kNone; t = entries_[t].twin)
                if (entries_[t].twin == e) {
                    entries_[t].twin = entry.twin;
                    break;
                }
    }
    garbage_ += host.size() + 1;
    if (entry.dos != kNone && entry.dos != entry.host) garbage_ += std::strlen(names_.data() + entry.dos) + 1;
    entry = Entry();
    free_.push_back(e);
    // The names of entries gone are dropped once they are most of them.
    if (garbage_ > 4096 && garbage_ * 2 > names_.size()) {
        std::string kept;
        kept.reserve(names_.size() - garbage_);
        for (Entry& x : entries_) {
            if (!x.live) continue;
            uint32_t h = uint32_t(kept.size());
            kept.append(names_.data() + x.host);
            kept.push_back('\0');
            if (x.dos == x.host) x.dos = h;
            else if (x.dos != kNone) {
                uint32_t d = uint32_t(kept.size());
                kept.append(names_.data() + x.dos);
                kept.push_back('\0');
                x.dos = d;
            }
            x.host = h;
        }
        names_.swap(kept);
        garbage_ = 0;
    }
}


void Search::Add(const DirView& view, uint32_t entry) {
    Match m;
    const char* dos = view.Dos(entry);
    const char* host = view.Host(entry);
    // The DOS name's bytes as the key, whose order is that of the names as
    // strings (12 bytes at most, the first the most significant); and
    // whether the host name is spelt as DOS stores it: ASCII alone, the same
    // bytes; else its code page 437 bytes in UTF-8.
    bool ascii = true, same = true;
    uint8_t b[12] = {};
    size_t i = 0;
    for (; i < 12 && dos[i]; ++i) {
        b[i] = uint8_t(dos[i]);
        ascii = ascii && b[i] < 0x80;
        same = same && host[i] == dos[i];
    }
    same = same && ascii && host[i] == '\0';
    KeyOf(b, &m.high, &m.low);
    m.stored = same || (!ascii && DosNameToHost(dos) == host);
    if (same) {
        m.host = kSameName;  // the key holds it
    } else {
        m.host = uint32_t(names.size());
        names.append(host);
        names.push_back('\0');
    }
    m.directory = view.Directory(entry);
    matches.push_back(m);
}

const char* Search::HostOf(const Match& m, char buffer[13]) const {
    if (m.host != kSameName) return names.data() + m.host;
    for (int i = 0; i < 8; ++i) buffer[i] = char(m.high >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i) buffer[8 + i] = char(m.low >> (24 - 8 * i));
    buffer[12] = '\0';
    return buffer;
}

void Search::Start(bool dirs) {
    directories = dirs;
    next = sorted = frontNext = plainNext = plainSorted = 0;
}

void Search::End() {
    std::vector<std::string>().swap(front);
    std::vector<Match>().swap(matches);
    std::vector<uint64_t>().swap(plain);
    std::string().swap(names);
    next = sorted = frontNext = plainNext = plainSorted = 0;
}

// As SortMore, for the matches kept by code (which have no twins among them).
void Search::SortMorePlain() {
    size_t count = std::max<size_t>(64, plainSorted);
    auto from = plain.begin() + ptrdiff_t(plainSorted);
    if (plain.size() - plainSorted <= count) {
        std::sort(from, plain.end());
        plainSorted = plain.size();
        return;
    }
    auto to = from + ptrdiff_t(count);
    std::nth_element(from, to - 1, plain.end());
    std::sort(from, to);
    plainSorted += count;
}

// Puts the next matches in order: twice as many as the last time, at least
// 64, and with them every match of the same DOS name as the last of them.
void Search::SortMore() {
    auto before = [&](const Match& a, const Match& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        if (a.stored != b.stored) return a.stored != 0;
        char x[13], y[13];
        return std::strcmp(HostOf(a, x), HostOf(b, y)) < 0;
    };
    size_t count = std::max<size_t>(64, sorted);
    auto from = matches.begin() + ptrdiff_t(sorted);
    if (matches.size() - sorted <= count) {
        std::sort(from, matches.end(), before);
        sorted = matches.size();
        return;
    }
    auto to = from + ptrdiff_t(count);
    std::nth_element(from, to - 1, matches.end(), before);
    std::sort(from, to, before);
    const Match last = *(to - 1);
    auto same = std::partition(to, matches.end(), [&](const Match& m) { return m.high == last.high && m.low == last.low; });
    std::sort(to, same, before);
    sorted = size_t(same - matches.begin());
}

bool Search::Next(std::string* host) {
    if (frontNext < front.size()) {
        *host = front[frontNext++];
        return true;
    }
    while (next < matches.size() || plainNext < plain.size()) {
        if (next < matches.size() && next >= sorted) SortMore();
        if (plainNext < plain.size() && plainNext >= plainSorted) SortMorePlain();
        const Match* m = next < matches.size() ? &matches[next] : nullptr;
        auto passTwins = [&] {
            // The first of its DOS name is the one DOS sees; its twins are passed over.
            const Match& first = matches[next++];
            while (next < matches.size() && next < sorted && matches[next].high == first.high &&
                   matches[next].low == first.low)
                ++next;
        };
        if (plainNext < plain.size()) {
            // The next name kept by code, unless the other matches' next comes
            // first; of a name of both (its case twins) it is the one DOS sees.
            char name[13] = {};
            PlainName(plain[plainNext], name);
            uint64_t high;
            uint32_t low;
            KeyOf(reinterpret_cast<const uint8_t*>(name), &high, &low);
            if (!m || high < m->high || (high == m->high && low <= m->low)) {
                if (m && high == m->high && low == m->low) passTwins();
                ++plainNext;
                host->assign(name);
                return true;
            }
        }
        bool directory = m->directory;
        char buffer[13];
        const char* name = HostOf(*m, buffer);
        if (directory && !directories) {
            passTwins();
            continue;
        }
        host->assign(name);
        passTwins();
        return true;
    }
    return false;
}

namespace {

// Entries of directories read before read again by looks not kept, before
// views are kept: reading one costs some 0.25 us (most of it the kernel's),
// so this is some 5 ms, a few times what keeping costs (under 1 ms), so that
// a short run in a directory that is changing (read again a few times) is
// not made to keep them.
constexpr long kListingBudget = 20000;

// A directory whose times are this much older than the clock when it is
// listed is settled: the file system stamps any later change with a later
// time, so the listing stands while the times stay.  Its clock steps by 10 ms
// at most (a kernel tick, or exFAT's step), so twice that; a file system
// whose times are whole seconds (FAT steps its times of change by 2 s)
// needs more.
constexpr double kSettledSeconds = 0.02;
constexpr double kSettledSecondsWhole = 2.5;

// Looks for one name answered by a scan of a listing before its index is made.
constexpr int kScansBeforeIndex = 6;

// A directory this large (its status's size: some 2,000 to 3,000 entries on
// ext4, tmpfs or btrfs) has its listing watched (see WatchListing).
constexpr off_t kWatchedListingBytes = 64 * 1024;

constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file or directory";
}

}  // namespace

// QUORVEX_NO_INOTIFY set: no views kept, as where the host's inotify
// instances or watches are used up (the tests run the drive tests so too).
// QUORVEX_KEEP_VIEWS set: views kept from the first look (the tests run the
// drive tests so too).
// QUORVEX_WATCH_LISTINGS set: every listing watched, not only a large
// directory's (the tests run the drive tests so too).
ViewCache::ViewCache()
    : allowed_(!std::getenv("QUORVEX_NO_INOTIFY")),
      keepAlways_(std::getenv("QUORVEX_KEEP_VIEWS") != nullptr),
      watchAll_(std::getenv("QUORVEX_WATCH_LISTINGS") != nullptr) {}

bool ViewCache::Inotify() {
    if (!inotifyTried_) {
        inotifyTried_ = true;  // once: where the host has no inotify to give, it is not asked again
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    return inotify_ >= 0;
}

bool ViewCache::Keeping(bool asked) {
    if (keeping_) return true;
    if (!allowed_ || tried_ || !(asked || keepAlways_ || listed_ >= kListingBudget)) return false;
    tried_ = true;
    if (!Inotify()) return false;
    // The kept views need the last listing and view not kept no more (only
    // a directory that cannot be watched is listed again): their memory goes
    // (an assignment would keep the strings' room).
    Unwatch();
    Listing listing;
    std::swap(listing_, listing);
    DirView view;
    std::swap(uncached_, view);
    keeping_ = true;
    return true;
}

namespace {

// Ends an inotify instance without waiting for it.  Its last close waits
// for the kernel to retire its watches (some 10 ms, the first time in a
// process), which would delay the end of every run that kept views.  So a
// process of its own (a grandchild: nobody's to wait for, and holding no
// other descriptor, so no pipe a caller reads stays open) takes a copy,
// and closes it once this process has closed its own: the wait falls to
// it.  Where no process can be made, the descriptor is closed here.
void EndInotify(int fd) {
#ifndef SYS_close_range
    close(fd);  // headers without close_range: no process could hold it alone
#else
    int gone[2];
    if (pipe2(gone, O_CLOEXEC) != 0) {
        close(fd);
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            // Only the descriptor and the pipe's end kept (async-signal-safe
            // calls only: the parent may have threads).
            // Where the others cannot be closed, it ends at once (and this
            // process's close waits, as without it).
            int a = std::min(fd, gone[0]), b = std::max(fd, gone[0]);
            if ((a > 0 && syscall(SYS_close_range, 0u, unsigned(a - 1), 0u) != 0) ||
                (b > a + 1 && syscall(SYS_close_range, unsigned(a + 1), unsigned(b - 1), 0u) != 0) ||
                syscall(SYS_close_range, unsigned(b + 1), ~0u, 0u) != 0)
                _exit(0);
            for (;;) {
                char byte;
                ssize_t n = read(gone[0], &byte, 1);
                if (n == 0 || (n < 0 && errno != EINTR)) break;
            }
            _exit(0);
        }
        _exit(0);
    }
    close(gone[0]);
    if (child > 0)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    close(fd);       // not the last close while the grandchild holds it
    close(gone[1]);  // now it may close its copy
#endif
}

}  // namespace

ViewCache::~ViewCache() {
    if (inotify_ >= 0) EndInotify(inotify_);
}

void ViewCache::Made(const DirView& v, const std::string& host) {
    if (keeping_ && v.watch >= 0) made_.insert({v.watch, host});
}

void ViewCache::Drain() {
    if (inotify_ < 0) return;
    // Each name Made told of has its event in the queue, which this reads to
    // the end: a hint is used by its event here, or never.
    struct Done {
        std::multiset<std::pair<int, std::string>>& made;
        ~Done() { made.clear(); }
    } done{made_};
    alignas(inotify_event) char buffer[16384];
    while (true) {
        ssize_t n = read(inotify_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // The kernel gives as many events as fit: room left for the largest
        // one means the queue held no more (an event queued since belongs to
        // a change made while this call runs, seen by the next call).
        bool emptied = sizeof buffer - size_t(n) >= sizeof(inotify_event) + NAME_MAX + 1;
        for (ssize_t at = 0; at < n;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost: forget every view, and read the listing anew.
                for (auto& w : watches_) inotify_rm_watch(inotify_, w.first);
                watches_.clear();
                views_.clear();
                links_.clear();
                listing_.lost = true;
                continue;
            }
            if (e->wd == listing_.watch) {
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    // The directory has gone (or gone elsewhere): its next look reads it.
                    Unwatch();
                    listing_.dev = 0;
                    listing_.ino = 0;
                    listing_.settled = false;
                } else if (e->len) {
                    listing_.told.push_back(e->name);
                }
                continue;
            }
            auto w = watches_.find(e->wd);
            if (w == watches_.end()) continue;
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (!(e->mask & IN_IGNORED)) inotify_rm_watch(inotify_, e->wd);
                for (const auto& key : w->second) {
                    auto v = views_.find(key);
                    if (v == views_.end()) continue;
                    links_.erase(v->second.get());
                    views_.erase(v);
                }
                watches_.erase(w);
                continue;
            }
            if (e->len) {
                // The entry this process made, unless the host has changed
                // it since (its later events come after this one).
                unsigned char type = DT_UNKNOWN;
                auto made = (e->mask & IN_CREATE) ? made_.find({e->wd, e->name}) : made_.end();
                if (made != made_.end()) {
                    made_.erase(made);
                    type = DT_REG;
                }
                for (const auto& key : w->second) {
                    auto v = views_.find(key);
                    if (v != views_.end()) v->second->stale[e->name] = type;
                }
            }
        }
        if (emptied) return;
    }
}

void ViewCache::Classify(DirView& v, int root, int dir, const std::string& rel, const std::string& host,
                         unsigned char type, const std::string* dosName, bool fresh) {
    v.stamp = ++stamps_;
    if (!fresh) v.Remove(host);
    if (v.watch >= 0) {
        auto l = links_.find(&v);
        char laid[11];
        if (l != links_.end() && !l->second.empty() && KindOfName(host.c_str(), laid) != kNoDosName) {
            auto named = l->second.find(std::string(laid, 11));
            if (named != l->second.end() && named->second.erase(host) && named->second.empty()) l->second.erase(named);
        }
    }
    // The type readdir gave, else the entry's status.
    struct stat st;
    switch (type) {
        case DT_REG: st.st_mode = S_IFREG; break;
        case DT_DIR: st.st_mode = S_IFDIR; break;
        case DT_FIFO: st.st_mode = S_IFIFO; break;
        case DT_SOCK: st.st_mode = S_IFSOCK; break;
        case DT_CHR: st.st_mode = S_IFCHR; break;
        case DT_BLK: st.st_mode = S_IFBLK; break;
        default:
            if (fstatat(dir, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone
    }
    std::string dos, why;
    if (dosName) dos = *dosName;
    else if (!HostNameToDos(host, &dos, &why)) {
        v.Add(host, nullptr, false, false, why);
        return;
    }
    bool link = S_ISLNK(st.st_mode);
    if (link) {
        char laid[11];
        if (v.watch >= 0 && KindOfName(host.c_str(), laid) != kNoDosName) links_[&v][std::string(laid, 11)].insert(host);
        Fd target(OpenBeneath(root, JoinRel(rel, host), O_PATH));
        if (!target.ok()) {
            v.Add(host, nullptr, false, true,
                  errno == ENOENT ? "a symlink to nothing" : "a symlink leading out of the drive");
            return;
        }
        if (fstat(target.get(), &st) != 0) return;
        if (LeadsBackUp(root, dir, st)) {
            v.Add(host, nullptr, false, true,
                  "a symlink leading out of the drive (to the directory it is in, or one above it)");
            return;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            v.Add(host, nullptr, false, true, std::string("a symlink to ") + KindOf(st.st_mode));
            return;
        }
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        v.Add(host, nullptr, false, false, KindOf(st.st_mode));
        return;
    }
    v.Add(host, &dos, S_ISDIR(st.st_mode), link, "");
}

void ViewCache::Unwatch() {
    if (listing_.watch >= 0) inotify_rm_watch(inotify_, listing_.watch);
    listing_.watch = -1;
    listing_.told.clear();
    listing_.lost = false;
}

bool ChangedHereOnly(int dir) {
    struct statfs fs;
    if (fstatfs(dir, &fs) != 0) return false;
    switch (uint64_t(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
        case 0x858458F6:  // ramfs
        case 0xF2F52010:  // f2fs
        case 0x4D44:      // vfat, msdos
        case 0x2011BAB0:  // exfat
            return true;
        default:
            return false;
    }
}

int ViewCache::WatchListing(int dir, const struct stat& ds) {
    // A large directory: reading it costs more than a watch (its set-up, and
    // its end, see EndInotify) by the first time it is not read again.
    if (!allowed_ || keeping_ || !(watchAll_ || ds.st_size >= kWatchedListingBytes) || !ChangedHereOnly(dir) ||
        !Inotify())
        return -1;
    int watch = inotify_add_watch(inotify_, ("/proc/self/fd/" + std::to_string(dir)).c_str(), kWatchMask);
    if (watch >= 0 && watches_.count(watch)) return -1;  // a kept view's (not kept now: never)
    return watch;
}

bool ViewCache::Update(int dir) {
    Listing& l = listing_;
    std::vector<std::string> told;
    told.swap(l.told);
    std::sort(told.begin(), told.end());
    told.erase(std::unique(told.begin(), told.end()), told.end());
    // Each name costs a search of the items (unless indexed) and a status;
    // and the items of names gone are dropped by reading anew once they are
    // most of them.
    if ((told.size() > 64 && told.size() * 16 > l.items.size()) || (l.gone > 4096 && l.gone * 2 > l.items.size()))
        return false;
    for (const std::string& name : told) {
        Listing::Item item;
        item.kind = KindOfName(name.c_str(), item.laid);
        // The entry of that name leaves the listing...
        auto leaves = [&](Listing::Item& x) {
            if (x.kind != kGoneName && std::strcmp(l.names.data() + x.name, name.c_str()) == 0) {
                x.kind = kGoneName;
                ++l.gone;
            }
        };
        if (l.indexed && item.kind != kNoDosName) {
            size_t mask = l.byName.size() - 1;
            for (size_t at = HashOf(item.laid, 11) & mask; l.byName[at] != DirView::kNone; at = (at + 1) & mask)
                leaves(l.items[l.byName[at]]);
        } else {
            for (Listing::Item& x : l.items) leaves(x);
        }
        // ...and comes back as it is now, if it is there.
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return false;
        }
        item.name = uint32_t(l.names.size());
        item.type = uint8_t(IFTODT(st.st_mode));
        l.names.append(name);
        l.names.push_back('\0');
        uint32_t i = uint32_t(l.items.size());
        l.items.push_back(item);
        if (!l.indexed || item.kind == kNoDosName) continue;
        if (l.items.size() * 2 > l.byName.size()) {
            l.indexed = false;  // made anew, larger, at the next look for one name
            continue;
        }
        PutInIndex(l.byName, item.laid, i);
    }
    return true;
}

ViewCache::Listing& ViewCache::Entries(int dir, const struct stat* ds) {
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    bool ours = ds && listing_.dev == ds->st_dev && listing_.ino == ds->st_ino;
    // Watched: the kernel has told of every name changed since it was read.
    if (ours && listing_.watch >= 0 && !listing_.lost && Update(dir)) return listing_;
    if (ours && listing_.watch < 0 && listing_.settled && same(listing_.modified, ds->st_mtim) &&
        same(listing_.changed, ds->st_ctim))
        return listing_;
    // Read anew, watched first where it pays, so that no change made while
    // it is read goes untold (one already watched keeps its watch).
    if (ours && listing_.watch >= 0) {
        listing_.told.clear();
        listing_.lost = false;
    } else {
        Unwatch();
        if (ds) listing_.watch = WatchListing(dir, *ds);
    }
    // The memory of the last listing is used again.
    listing_.names.clear();
    listing_.items.clear();
    listing_.byName.clear();
    listing_.indexed = false;
    listing_.scans = 0;
    listing_.gone = 0;
    listing_.settled = false;
    listing_.dev = 0;
    listing_.ino = 0;
    if (ds) {
        listing_.dev = ds->st_dev;
        listing_.ino = ds->st_ino;
        listing_.modified = ds->st_mtim;
        listing_.changed = ds->st_ctim;
        // Settled: its times lie further back than the file system's clock
        // steps, so that any later change gives it other times.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        double after = ds->st_mtim.tv_nsec == 0 || ds->st_ctim.tv_nsec == 0 ? kSettledSecondsWhole : kSettledSeconds;
        auto before = [&](const timespec& t) {
            return double(now.tv_sec - t.tv_sec) + double(now.tv_nsec - t.tv_nsec) / 1e9 > after;
        };
        listing_.settled = before(ds->st_mtim) && before(ds->st_ctim);
    }
    // Read again: what keeping views would have saved.
    bool again = !ds || !listedOnce_.insert({uint64_t(ds->st_dev), uint64_t(ds->st_ino)}).second;
    // Room for all at once, by the directory's size (some 16 to 30 bytes an
    // entry on ext4, tmpfs and btrfs): growing by copies costs more.
    if (ds && ds->st_size > 0) {
        size_t guess = std::min<size_t>(size_t(ds->st_size), size_t(64) << 20);
        listing_.items.reserve(guess / 16);
        listing_.names.reserve(guess / 2);
    }
    // The entries as the kernel gives them, many to a call.
    if (!dents_) dents_.reset(new uint64_t[kDentsBytes / 8]);
    char* buffer = reinterpret_cast<char*>(dents_.get());
    if (lseek(dir, 0, SEEK_SET) == 0) {
        for (long n; (n = syscall(SYS_getdents64, dir, buffer, kDentsBytes)) > 0;) {
            for (long at = 0; at < n;) {
                // Laid out as the kernel's struct linux_dirent64.
                const char* record = buffer + at;
                unsigned short length;
                std::memcpy(&length, record + 16, sizeof length);
                at += length;
                const char* name = record + 19;
                if (Dots(name)) continue;
                listed_ += again;
                Listing::Item item;
                item.name = uint32_t(listing_.names.size());
                item.type = uint8_t(record[18]);
                item.kind = KindOfName(name, item.laid);
                listing_.names.append(name);
                listing_.names.push_back('\0');
                listing_.items.push_back(item);
            }
        }
    }
    return listing_;
}

DirView& ViewCache::Get(int root, const struct stat& rs, int dir, const std::string& rel, const std::string& wanted,
                        bool keep, const struct stat* dirStatus) {
    struct stat ds;
    auto keyOf = [&](const struct stat& d) {
        return ViewKey{uint64_t(rs.st_dev), uint64_t(rs.st_ino), uint64_t(d.st_dev), uint64_t(d.st_ino)};
    };
    // A kept view needs only the directory's identity, which a descriptor
    // keeps; anything else takes its status now (the times of a listing).
    bool known = dir == root                                                       ? (ds = rs, true)
                 : dirStatus && keeping_ && views_.count(keyOf(*dirStatus)) ? (ds = *dirStatus, true)
                                                                                  : fstat(dir, &ds) == 0;
    ViewKey key = keyOf(ds);
    if (known && keeping_) {
        auto it = views_.find(key);
        if (it != views_.end()) {
            DirView& v = *it->second;
            std::map<std::string, unsigned char> stale;
            stale.swap(v.stale);
            for (const auto& changed : stale) Classify(v, root, dir, rel, changed.first, changed.second);
            // What a symlink leads to may change with no event here (its
            // target is elsewhere): those the call asks for are looked at
            // anew, and the view counts as changed only where one shows
            // otherwise.
            auto links = links_.find(&v);
            if (links != links_.end() && wanted != kNoEntries) {
                auto state = [&](const std::string& host) {
                    uint32_t e = v.Find(host);
                    return e == DirView::kNone    ? std::string("gone")
                           : e == DirView::kPlain ? std::string("a file spelt as DOS stores it")
                                                  : std::string(v.Dos(e)) + '/' + v.Why(e) + '/' + char('0' + v.Directory(e));
                };
                std::vector<std::string> names;
                auto one = links->second.find(wanted);  // one name asked for
                if (wanted.size() == 11 && wanted.find('?') == std::string::npos) {
                    if (one != links->second.end()) names.assign(one->second.begin(), one->second.end());
                } else
                    for (const auto& named : links->second) {
                        // All of them for the whole directory.
                        bool asked = wanted.size() != 11 || LaidOutMatches(wanted.data(), named.first.data());
                        if (asked) names.insert(names.end(), named.second.begin(), named.second.end());
                    }
                for (const std::string& host : names) {
                    std::string was = state(host);
                    uint64_t stamp = v.stamp;
                    Classify(v, root, dir, rel, host, DT_UNKNOWN);
                    if (state(host) == was) v.stamp = stamp;
                }
            }
            return v;
        }
    }
    // A new view: watched first, so that nothing changed while it is listed
    // goes unnoticed.
    int watch = -1;
    if (known && Keeping(keep))
        watch = inotify_add_watch(inotify_, ("/proc/self/fd/" + std::to_string(dir)).c_str(), kWatchMask);
    if (watch >= 0) {
        auto& slot = views_[key];
        if (slot) links_.erase(slot.get());
        slot.reset(new DirView);
        DirView* v = slot.get();
        v->stamp = ++stamps_;
        v->watch = watch;
        watches_[watch].insert(key);
        if (DIR* d = fdopendir(dup(dir))) {
            rewinddir(d);
            while (dirent* e = readdir(d))
                if (!Dots(e->d_name)) Classify(*v, root, dir, rel, e->d_name, e->d_type, nullptr, true);
            closedir(d);
        }
        return *v;
    }
    uncached_ = DirView();
    DirView* v = &uncached_;
    // A look that asks for no entries (the directory alone) reads none.
    if (wanted == kNoEntries) return *v;
    Listing& l = Entries(dir, known ? &ds : nullptr);
    const char* names = l.names.data();
    v->stamp = ++stamps_;
    auto take = [&](const Listing::Item& item) {
        const char* host = names + item.name;
        if (item.kind == kPlainName && (item.type == DT_REG || item.type == DT_DIR)) {
            // What DOS sees as it is, by its capitals: no status needed.
            v->AddPlain(host, item.type == DT_DIR);
        } else if (item.kind == kPlainName) {
            // Its DOS name is its capitals.
            std::string dos(host);
            for (char& c : dos)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            Classify(*v, root, dir, rel, host, item.type, &dos, true);
        } else {
            Classify(*v, root, dir, rel, host, item.type, nullptr, true);
        }
    };
    if (wanted == kWholeDirectory) {
        for (const auto& item : l.items)
            if (item.kind != kGoneName) take(item);
    } else if (wanted.size() == 11 && wanted.find('?') == std::string::npos) {
        // One name: the entries of that name in any case, by the index once
        // a few looks have been made (a scan of the items costs less than
        // making it, some eight times less).
        if (!l.indexed && ++l.scans <= kScansBeforeIndex) {
            for (const auto& item : l.items)
                if (item.kind < kNoDosName && std::memcmp(item.laid, wanted.data(), 11) == 0) take(item);
            v->madeFor = wanted;
            return *v;
        }
        if (!l.indexed) {
            size_t size = 16;
            while (size < l.items.size() * 2) size *= 2;
            l.byName.assign(size, DirView::kNone);
            for (uint32_t i = 0; i < l.items.size(); ++i)
                if (l.items[i].kind < kNoDosName) PutInIndex(l.byName, l.items[i].laid, i);
            l.indexed = true;
        }
        size_t mask = l.byName.size() - 1;
        for (size_t at = HashOf(wanted.data(), 11) & mask; l.byName[at] != DirView::kNone; at = (at + 1) & mask) {
            const auto& item = l.items[l.byName[at]];
            if (item.kind < kNoDosName && std::memcmp(item.laid, wanted.data(), 11) == 0) take(item);
        }
        v->madeFor = wanted;
    } else if (wanted.size() == 11) {
        // A pattern: the entries whose DOS names it matches, the characters
        // it fixes compared, the last first (an extension tells most).
        uint8_t fixed[11];
        size_t count = 0;
        for (size_t i = 11; i-- > 0;)
            if (wanted[i] != '?') fixed[count++] = uint8_t(i);
        for (const auto& item : l.items) {
            if (item.kind >= kNoDosName) continue;
            size_t k = 0;
            while (k < count && item.laid[fixed[k]] == wanted[fixed[k]]) ++k;
            if (k == count) take(item);
        }
        v->madeFor = wanted;
    }
    return *v;
}

bool ViewCache::Watching(const struct stat& root) const {
    if (!keeping_) return false;
    uint64_t dev = uint64_t(root.st_dev), ino = uint64_t(root.st_ino);
    return views_.count(ViewKey{dev, ino, dev, ino}) != 0;
}

std::shared_ptr<Fd> ViewCache::OpenedDirectory(const DirView& parent, const std::string& host, struct stat* st) {
    if (parent.watch < 0) return nullptr;
    for (const Opened& o : opened_)
        if (o.fd && o.view == &parent && o.stamp == parent.stamp && o.host == host) {
            *st = o.status;
            return o.fd;
        }
    return nullptr;
}

void ViewCache::KeepOpened(const DirView& parent, const std::string& host, std::shared_ptr<Fd> fd,
                           const struct stat& st) {
    if (parent.watch < 0) return;
    uint32_t e = parent.Find(host);
    if (e == DirView::kNone || !parent.Directory(e) || parent.Link(e)) return;
    Opened& o = opened_[nextOpened_++ % (sizeof opened_ / sizeof opened_[0])];
    o.view = &parent;
    o.stamp = parent.stamp;
    o.host = host;
    o.fd = std::move(fd);
    o.status = st;
}

}  // namespace sim
