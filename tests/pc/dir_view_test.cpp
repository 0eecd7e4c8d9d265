// The drives' views of their directories: a look that is not kept reads only
// the entries the call asks for, and must answer every call as a kept view
// does; inotify is set up only where views are kept.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/dos_drive.h"
#include "pc/sim/dos_names.h"
#include "pc/sim/machine.h"
#include "tests/support/drive.h"

using testing_support::TempDir;

namespace {

using testing_support::InotifyInstances;

// What a program sees of a directory, through the calls that look at it
// (and at its subdirectory, unless told not to).
std::string Seen(sim::Machine& m, bool subdirectory = true) {
    std::string out;
    uint8_t data[pc::kFindDataSize];
    pc::DosSetFindData(data);
    auto skipped = [&](const char* path) { return !subdirectory && std::strstr(path, "SUB\\"); };
    for (const char* pattern : {"*.*", "*.DRV", "G*.?RV", "GENERIC.DRV", "SUB\\*.*", "*.", "?????.TXT"}) {
        if (skipped(pattern)) continue;
        out += std::string(pattern) + ":";
        for (pc::DosResult r = pc::DosFindFirst(pattern, 0x10); r.ok; r = pc::DosFindNext())
            out += " " + std::string(reinterpret_cast<const char*>(data + pc::kFindName));
        out += "\n";
    }
    for (const char* name : {"GENERIC.DRV", "generic.drv", "CAF\x82.DRV", "README", "NOTES.TXT", "LINK.DRV",
                             "DANGLING.DRV", "PIPE.DRV", "SUB", "SUB\\INNER.DRV", "sub\\inner.drv", "LONGNAMEX.DRV",
                             "SUB\\..\\GENERIC.DRV", "SUB\\.."}) {
        if (skipped(name)) continue;
        pc::DosResult a = pc::DosGetAttributes(name);
        pc::DosResult r = pc::DosOpen(name, 0);
        if (r.ok) pc::DosClose(r.value);
        pc::DosResult w = pc::DosOpen(name, 2);
        if (w.ok) pc::DosClose(w.value);
        out += std::string(name) + ": attributes " + (a.ok ? std::to_string(a.value) : "error " + std::to_string(a.value)) +
               ", read " + (r.ok ? "ok" : std::to_string(r.value)) + ", write " + (w.ok ? "ok" : std::to_string(w.value)) +
               "\n";
    }
    for (const auto& h : m.HiddenHostNames("C:")) out += "hidden " + h.first + ": " + h.second + "\n";
    return out;
}

void Fill(TempDir& dir) {
    dir.Write("GENERIC.DRV", "capitals");
    dir.Write("generic.drv", "twin");
    dir.Write("Gothic.Drv", "mixed case");
    dir.Write("caf\xC3\xA9.drv", "code page 437");
    dir.Write("README", "no extension");
    dir.Write("notes.txt", "small letters only");
    dir.Write("LONGNAMEX.DRV", "no 8.3 name");
    dir.Write(".hidden", "a dot first");
    dir.MakeDirectory("SUB");
    dir.Write("SUB/inner.drv", "inside");
    ASSERT_EQ(symlink("GENERIC.DRV", (dir / "LINK.DRV").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE.DRV", (dir / "DANGLING.DRV").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "PIPE.DRV").c_str(), 0644), 0);
}

// Every call answers alike whether the views are kept or each call reads
// only the entries it asks for: case twins, names DOS cannot have, links,
// FIFOs, code page 437 names, patterns and paths through subdirectories.
TEST(DirectoryViews, LooksNotKeptAnswerAsKeptViews) {
    TempDir dir;
    Fill(dir);
    std::string kept, notKept;
    {
        sim::Machine m;
        m.keepDirectoryViews = true;
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
        kept = Seen(m);
    }
    {
        sim::Machine m;
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
        notKept = Seen(m);
    }
    EXPECT_EQ(notKept, kept);
    // The fixture shows what it is meant to (a twin hidden, the link seen).
    EXPECT_NE(kept.find("hidden generic.drv: a case twin of GENERIC.DRV"), std::string::npos) << kept;
    EXPECT_NE(kept.find("LINK.DRV: attributes 32, read ok"), std::string::npos) << kept;
}

// A short run in a directory of a thousand names (too few to have its
// listing watched, even once 200 more are made) sets up no inotify (ending a
// process that holds it waits for the kernel); a machine told to keep views
// does, and one that keeps looking at such a directory while it changes
// comes to keep them, and still sees every change the host makes at once.
TEST(DirectoryViews, InotifyOnlyWhereViewsAreKept) {
    if (std::getenv("QUORVEX_NO_INOTIFY") || std::getenv("QUORVEX_KEEP_VIEWS") || std::getenv("QUORVEX_WATCH_LISTINGS"))
        GTEST_SKIP() << "views set by the environment";
    int before = InotifyInstances();
    ASSERT_GE(before, 0) << "no /proc/self/fd";
    TempDir dir;
    for (int i = 0; i < 1000; ++i) dir.Write("P" + std::to_string(i) + ".DRV", "x");
    {
        sim::Machine m;
        EXPECT_EQ(InotifyInstances(), before) << "a machine that made no DOS call";
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(pc::DosGetAttributes("P7.DRV").ok);
        EXPECT_EQ(InotifyInstances(), before) << "a few calls";
        // A directory that changes between calls is listed anew at each:
        // that comes to cost more than keeping its view.
        for (int i = 0; i < 200; ++i) {
            std::string name = "N" + std::to_string(i) + ".DRV";
            dir.Write(name, "new");
            ASSERT_TRUE(pc::DosGetAttributes(name.c_str()).ok) << name;
        }
        EXPECT_EQ(InotifyInstances(), before + 1) << "200 calls over 1,000 entries changing";
        unlink((dir / "P7.DRV").c_str());
        EXPECT_EQ(pc::DosGetAttributes("P7.DRV").value, pc::kDosFileNotFound);
        dir.Write("p7.drv", "back in small letters");
        EXPECT_EQ(pc::DosGetAttributes("P7.DRV").value, 0x20);
    }
    EXPECT_EQ(InotifyInstances(), before) << "the machine ended";
    // Its end was handed to a process of its own, which is nobody's child.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child process left behind";
    EXPECT_EQ(errno, ECHILD);
    {
        sim::Machine m;
        m.keepDirectoryViews = true;
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
        EXPECT_TRUE(pc::DosGetAttributes("P8.DRV").ok);
        EXPECT_EQ(InotifyInstances(), before + 1) << "views kept from the first call";
    }
}

// The names read serve the next calls while the directory has not changed;
// any change the host makes is still seen by the next call.
TEST(DirectoryViews, NamesReadAgainOnceTheDirectoryChanges) {
    if (std::getenv("QUORVEX_KEEP_VIEWS")) GTEST_SKIP() << "views kept by the environment";
    TempDir dir;
    dir.Write("GENERIC.DRV", "x");
    dir.Write("OTHER.DRV", "x");
    // Wait until the directory is settled (its times well behind the clock),
    // when its names are kept from one call to the next.
    for (;;) {
        struct stat st;
        ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        if (double(now.tv_sec - st.st_ctim.tv_sec) + double(now.tv_nsec - st.st_ctim.tv_nsec) / 1e9 > 0.3) break;
        usleep(50000);
    }
    sim::Machine m;
    m.MapDrive('C', dir.path());
    m.SetCurrentDrive('C');
    EXPECT_EQ(pc::DosGetAttributes("GENERIC.DRV").value, 0x20);
    EXPECT_EQ(pc::DosGetAttributes("OTHER.DRV").value, 0x20);
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        uint16_t expected;  // attributes, or the error
        bool ok;
    } steps[] = {
        {"renamed to small letters", [&] { rename((dir / "GENERIC.DRV").c_str(), (dir / "generic.drv").c_str()); },
         "GENERIC.DRV", 0x20, true},
        {"a case twin made", [&] { dir.Write("GENERIC.DRV", "twin"); }, "GENERIC.DRV", 0x20, true},
        {"removed", [&] { unlink((dir / "OTHER.DRV").c_str()); }, "OTHER.DRV", pc::kDosFileNotFound, false},
        {"a FIFO in its place", [&] { mkfifo((dir / "OTHER.DRV").c_str(), 0644); }, "OTHER.DRV", pc::kDosFileNotFound, false},
        {"a directory made", [&] { mkdir((dir / "NEW").c_str(), 0755); }, "NEW", 0x10, true},
    };
    for (const auto& s : steps) {
        s.change();
        pc::DosResult r = pc::DosGetAttributes(s.name);
        EXPECT_EQ(r.ok, s.ok) << s.what;
        EXPECT_EQ(r.value, s.expected) << s.what;
    }
    // Writing through the twin is refused: both are seen as twins now.
    EXPECT_EQ(pc::DosOpen("GENERIC.DRV", 2).value, pc::kDosAccessDenied);
}

// A directory a walk has passed through is reached by its name again at the
// next call, whatever the host did to that name in between (kept views reuse
// the walk's descriptors only while the parent shows no change).
TEST(DirectoryViews, DirectoriesPassedThroughAreFoundAgainByName) {
    auto contents = testing_support::ReadThroughDos;
    auto move = [](const TempDir& d, const char* from, const char* to) {
        ASSERT_EQ(rename((d / from).c_str(), (d / to).c_str()), 0) << from << " -> " << to;
    };
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> change;
        const char* path;
        const char* before;
        const char* after;
    } cases[] = {
        {"renamed away, another made in its place",
         [&](const TempDir& d) {
             move(d, "A", "OLD");
             d.MakeDirectory("A");
             d.Write("A/F.TXT", "new");
         },
         "A\\F.TXT", "a", "new"},
        {"another directory renamed onto its name",
         [&](const TempDir& d) {
             move(d, "A", "OLD");
             move(d, "B", "A");
         },
         "A\\F.TXT", "a", "b"},
        {"a symlink to another directory in its place",
         [&](const TempDir& d) {
             move(d, "A", "OLD");
             ASSERT_EQ(symlink("B", (d / "A").c_str()), 0);
         },
         "A\\F.TXT", "a", "b"},
        {"a symlink's target swapped",
         [&](const TempDir& d) {
             move(d, "B/IN", "B/OLD");
             move(d, "A/IN", "B/IN");
         },
         "L\\F.TXT", "b in", "a in"},
        {"renamed away", [&](const TempDir& d) { move(d, "A", "OLD"); }, "A\\F.TXT", "a", "error 3"},
        {"the level above swapped",
         [&](const TempDir& d) {
             move(d, "A", "OLD");
             move(d, "B", "A");
         },
         "A\\IN\\F.TXT", "a in", "b in"},
        {"the level below swapped",
         [&](const TempDir& d) {
             move(d, "A/IN", "A/OLD");
             move(d, "B/IN", "A/IN");
         },
         "A\\IN\\F.TXT", "a in", "b in"},
    };
    for (bool kept : {false, true}) {
        for (const auto& c : cases) {
            TempDir dir;
            for (const char* d : {"A", "A/IN", "B", "B/IN"}) dir.MakeDirectory(d);
            dir.Write("A/F.TXT", "a");
            dir.Write("A/IN/F.TXT", "a in");
            dir.Write("B/F.TXT", "b");
            dir.Write("B/IN/F.TXT", "b in");
            ASSERT_EQ(symlink("B/IN", (dir / "L").c_str()), 0);
            sim::Machine m;
            m.keepDirectoryViews = kept;
            m.MapDrive('C', dir.path());
            m.SetCurrentDrive('C');
            std::string what = std::string(c.what) + (kept ? " (views kept)" : "");
            for (int i = 0; i < 3; ++i) EXPECT_EQ(contents(c.path), c.before) << what;
            c.change(dir);
            EXPECT_EQ(contents(c.path), c.after) << what;
            EXPECT_EQ(contents(c.path), c.after) << what << ", asked again";
            // A file made beside it is made where the name leads now.
            std::string made = c.path;
            made = made.substr(0, made.rfind('\\')) + "\\MADE.TXT";
            pc::DosResult r = pc::DosCreateNew(made.c_str(), 0);
            EXPECT_EQ(r.ok, std::string(c.after).rfind("error", 0) != 0) << what;
            if (r.ok) pc::DosClose(r.value);
            std::string host = made;
            for (char& ch : host)
                if (ch == '\\') ch = '/';
            EXPECT_EQ(r.ok, testing_support::FileExists(dir / host)) << what << ": " << host;
        }
    }
}

}  // namespace

namespace {

// The find data of the searches below, which a find next continues.
uint8_t findData[pc::kFindDataSize];

std::string FoundEntry() {
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= uint32_t(findData[pc::kFindSize + i]) << (8 * i);
    return std::string(reinterpret_cast<const char*>(findData + pc::kFindName)) + " " + std::to_string(size);
}

// What a search finds (at most the first most): each name with its size, in
// the order given.
std::vector<std::string> Found(const char* pattern, size_t most = SIZE_MAX) {
    std::vector<std::string> found;
    pc::DosSetFindData(findData);
    pc::DosResult r = pc::DosFindFirst(pattern, 0x10);
    while (r.ok) {
        found.push_back(FoundEntry());
        if (found.size() == most) break;
        r = pc::DosFindNext();
    }
    return found;
}

// Every later find next of the search Found left open.
std::vector<std::string> FoundNext() {
    std::vector<std::string> found;
    pc::DosSetFindData(findData);
    for (pc::DosResult r = pc::DosFindNext(); r.ok; r = pc::DosFindNext()) found.push_back(FoundEntry());
    return found;
}

}  // namespace

// A search gives every DOS name once, in the order of the names' bytes,
// whichever of a name's case twins DOS sees, however many are read, and
// the names removed while it runs are passed over.
TEST(DirectoryViews, ASearchGivesNamesInDosOrderHoweverFewAreRead) {
    TempDir dir;
    std::map<std::string, uint32_t> expected;  // DOS name -> the size of the file DOS sees
    auto file = [&](const std::string& host, const std::string& dos, size_t size, bool seen) {
        dir.Write(host, std::string(size, 'x'));
        if (seen) expected[dos] = uint32_t(size);
    };
    char name[32];
    for (int i = 0; i < 400; ++i) {
        std::snprintf(name, sizeof name, "N%03d.DRV", i);
        std::string dos = name;
        if (i % 11 == 0) {
            // Twins without the stored spelling: the first in byte order is seen.
            std::snprintf(name, sizeof name, "N%03d.Drv", i);
            file(name, dos, 3, true);
            std::snprintf(name, sizeof name, "n%03d.dRV", i);
            file(name, dos, 4, false);
            continue;
        }
        file(dos, dos, 1, true);
        std::snprintf(name, sizeof name, "n%03d.drv", i);
        if (i % 7 == 0) file(name, dos, 2, false);  // a twin of the stored spelling
    }
    // Punctuation sorts around the dot: "A-.TXT" < "A.TXT" < "A!" ... by bytes.
    for (const char* n : {"A-.TXT", "A.TXT", "A!.TXT", "A", "AB", "A-", "caf\xC3\xA9.drv"}) {
        std::string host = n, dos = n;
        if (host == "caf\xC3\xA9.drv") dos = "CAF\x82.DRV";
        file(host, dos, 5, true);
    }
    dir.MakeDirectory("DIR1");
    expected["DIR1"] = 0;
    std::vector<std::string> all;
    for (const auto& e : expected) all.push_back(e.first + " " + std::to_string(e.second));
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "views kept" : "views not kept");
        sim::Machine m;
        m.keepDirectoryViews = kept;
        m.MapDrive('C', dir.path());
        m.SetCurrentDrive('C');
        EXPECT_EQ(Found("*.*"), all);
        // Read part-way, at and around where the first pieces put in order
        // end (64 names: the twins of N055 lie across that boundary).
        for (size_t first : std::vector<size_t>{1, 60, 63, 64, 65, 70, 200, all.size() - 1}) {
            SCOPED_TRACE("first " + std::to_string(first));
            std::vector<std::string> head = Found("*.*", first);
            ASSERT_EQ(head, std::vector<std::string>(all.begin(), all.begin() + ptrdiff_t(first)));
            EXPECT_EQ(FoundNext(), std::vector<std::string>(all.begin() + ptrdiff_t(first), all.end()));
        }
        std::vector<std::string> head = Found("*.*", 100);
        ASSERT_EQ(head.size(), 100u);
        unlink((dir / "N300.DRV").c_str());
        std::vector<std::string> rest(all.begin() + 100, all.end());
        rest.erase(std::find(rest.begin(), rest.end(), "N300.DRV 1"));
        EXPECT_EQ(FoundNext(), rest);
        dir.Write("N300.DRV", "x");
    }
}

// Makes each change to dir in turn while a machine keeps its views, and
// requires that after each the kept machine's look answers as a fresh
// machine's does.
using Look = std::function<std::vector<std::string>(sim::Machine&)>;
void KeptAnswersAsFresh(const TempDir& dir, const Look& look,
                        const std::vector<std::pair<std::string, std::function<void()>>>& changes) {
    sim::Machine kept;
    kept.keepDirectoryViews = true;
    kept.MapDrive('C', dir.path());
    kept.SetCurrentDrive('C');
    look(kept);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.first);
        change.second();
        std::vector<std::string> after = look(kept);
        sim::Machine fresh;
        fresh.MapDrive('C', dir.path());
        fresh.SetCurrentDrive('C');
        EXPECT_EQ(after, look(fresh));
    }
}

// Kept views brought up to date through thousands of changes (names removed,
// made again in other cases, twins made and removed) answer as a fresh look.
TEST(DirectoryViews, KeptViewsStayTrueThroughManyChanges) {
    TempDir dir;
    char name[32];
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(name, sizeof name, "F%04d.TXT", i);
        dir.Write(name, "x");
    }
    auto look = [&](sim::Machine& m) {
        std::vector<std::string> seen = Found("*.*");
        for (const auto& h : m.HiddenHostNames("C:")) seen.push_back("hidden " + h.first + ": " + h.second);
        for (const char* n : {"F0001.TXT", "F0002.TXT", "F2999.TXT", "G0003.TXT"})
            seen.push_back(std::string(n) + " " + testing_support::ReadThroughDos(n));
        return seen;
    };
    KeptAnswersAsFresh(dir, look, {
        {"most removed", [&] {
            for (int i = 0; i < 3000; ++i)
                if (i % 3) {
                    std::snprintf(name, sizeof name, "F%04d.TXT", i);
                    unlink((dir / name).c_str());
                }
        }},
        {"made again in small letters, some as twins of names still there", [&] {
            for (int i = 0; i < 3000; i += 2) {
                std::snprintf(name, sizeof name, "f%04d.txt", i);
                dir.Write(name, "twin");
            }
        }},
        {"the stored spellings removed, others renamed to new names", [&] {
            for (int i = 0; i < 3000; i += 6) {
                std::snprintf(name, sizeof name, "F%04d.TXT", i);
                unlink((dir / name).c_str());
            }
            for (int i = 1; i < 3000; i += 3) {
                std::snprintf(name, sizeof name, "F%04d.TXT", i);
                char to[32];
                std::snprintf(to, sizeof to, "G%04d.TXT", i);
                rename((dir / name).c_str(), (dir / to).c_str());
            }
        }},
    });
}

// A kept view holds an entry spelt as DOS stores its name by its code alone,
// and others (its case twins, directories, links) in full.  Whatever another
// process does to a name of both kinds (in a directory large enough that
// names added later are merged into the codes), the kept view answers as a
// fresh look does.
TEST(DirectoryViews, AKeptViewOfCodesAndTwinsThroughTheHostsChanges) {
    TempDir dir;
    char name[32];
    for (int i = 0; i < 600; ++i) {
        std::snprintf(name, sizeof name, "P%04d.DRV", i);
        dir.Write(name, "x");
    }
    dir.Write("TWIN.DRV", "stored");
    dir.Write("twin.drv", "small");
    auto many = [&](const char* format, int from, int to, bool make) {
        for (int i = from; i < to; ++i) {
            std::snprintf(name, sizeof name, format, i);
            if (make) dir.Write(name, "new");
            else unlink((dir / name).c_str());
        }
    };
    auto look = [&](sim::Machine& m) {
        std::vector<std::string> seen = Found("*.*");
        for (const std::string& s : Found("?0?1?.DRV")) seen.push_back("matched " + s);
        for (const auto& h : m.HiddenHostNames("C:")) seen.push_back("hidden " + h.first + ": " + h.second);
        for (const char* n : {"TWIN.DRV", "P0001.DRV", "P0500.DRV", "Q0001.DRV", "Q0600.DRV"})
            seen.push_back(std::string(n) + " " + testing_support::ReadThroughDos(n));
        return seen;
    };
    KeptAnswersAsFresh(dir, look, {
        {"the stored spelling removed, its twin left", [&] { unlink((dir / "TWIN.DRV").c_str()); }},
        {"the stored spelling made again", [&] { dir.Write("TWIN.DRV", "again"); }},
        {"the twin renamed onto it", [&] { rename((dir / "twin.drv").c_str(), (dir / "TWIN.DRV").c_str()); }},
        {"a directory in its place", [&] {
             unlink((dir / "TWIN.DRV").c_str());
             dir.MakeDirectory("TWIN.DRV");
             dir.Write("Twin.drv", "beside the directory");
         }},
        {"a symlink to a file in its place", [&] {
             rmdir((dir / "TWIN.DRV").c_str());
             symlink("P0001.DRV", (dir / "TWIN.DRV").c_str());
         }},
        {"a file again", [&] {
             unlink((dir / "TWIN.DRV").c_str());
             dir.Write("TWIN.DRV", "file");
         }},
        {"many made", [&] { many("Q%04d.DRV", 0, 700, true); }},
        {"twins of old and new ones", [&] {
             many("p%04d.drv", 0, 600, true);
             many("q%04d.drv", 0, 700, true);
         }},
        {"old and new ones removed, their twins left", [&] {
             many("P%04d.DRV", 0, 300, false);
             many("Q%04d.DRV", 350, 700, false);
         }},
        {"new ones renamed over their twins", [&] {
             for (int i = 0; i < 350; ++i) {
                 char to[32];
                 std::snprintf(name, sizeof name, "Q%04d.DRV", i);
                 std::snprintf(to, sizeof to, "p%04d.drv", i);
                 rename((dir / name).c_str(), (dir / to).c_str());
             }
         }},
    });
}

// A file DOS has just made is known to the kept view without a look at it,
// unless the host changes the name before the next DOS call: whatever the
// host does then (before or after the make), the next call sees the
// directory as a fresh look does.
TEST(DirectoryViews, AFileMadeThroughDosThenChangedByTheHost) {
    TempDir dir;
    dir.MakeDirectory("OTHER");
    const struct {
        const char* what;
        std::function<void()> before, after;
    } cases[] = {
        {"left as made", [] {}, [] {}},
        {"made and removed by the host first", [&] { dir.Write("NEW.DRV", "host"); unlink((dir / "NEW.DRV").c_str()); },
         [] {}},
        {"removed", [] {}, [&] { unlink((dir / "NEW.DRV").c_str()); }},
        {"replaced by a directory", [] {},
         [&] {
             unlink((dir / "NEW.DRV").c_str());
             dir.MakeDirectory("NEW.DRV");
         }},
        {"replaced by a FIFO", [] {},
         [&] {
             unlink((dir / "NEW.DRV").c_str());
             ASSERT_EQ(mkfifo((dir / "NEW.DRV").c_str(), 0644), 0);
         }},
        {"replaced by a symlink to nothing", [] {},
         [&] {
             unlink((dir / "NEW.DRV").c_str());
             ASSERT_EQ(symlink("NOWHERE", (dir / "NEW.DRV").c_str()), 0);
         }},
        {"a directory renamed onto it", [] {},
         [&] {
             unlink((dir / "NEW.DRV").c_str());
             ASSERT_EQ(rename((dir / "OTHER").c_str(), (dir / "NEW.DRV").c_str()), 0);
         }},
    };
    auto look = [&](sim::Machine& m) {
        std::vector<std::string> seen = Found("*.*");
        for (const auto& h : m.HiddenHostNames("C:")) seen.push_back("hidden " + h.first + ": " + h.second);
        pc::DosResult a = pc::DosGetAttributes("NEW.DRV");
        seen.push_back("attributes " + std::to_string(a.ok) + " " + std::to_string(a.value));
        seen.push_back("read " + testing_support::ReadThroughDos("NEW.DRV"));
        return seen;
    };
    for (const auto& c : cases) {
        // Each case with a machine of its own, the make through DOS on it.
        KeptAnswersAsFresh(dir, look, {{c.what, [&] {
                                            c.before();
                                            pc::DosResult made = pc::DosCreateNew("NEW.DRV", 0);
                                            ASSERT_TRUE(made.ok);
                                            EXPECT_EQ(pc::DosWrite(made.value, "dos", 3).value, 3);
                                            ASSERT_TRUE(pc::DosClose(made.value).ok);
                                            c.after();
                                        }}});
        // Back to the start for the next case.
        struct stat st;
        if (lstat((dir / "NEW.DRV").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            rename((dir / "NEW.DRV").c_str(), (dir / "OTHER").c_str());
            rmdir((dir / "NEW.DRV").c_str());
        }
        unlink((dir / "NEW.DRV").c_str());
        if (lstat((dir / "OTHER").c_str(), &st) != 0) dir.MakeDirectory("OTHER");
    }
}

// A large directory's listing is watched from before it is read and serves
// the later calls however recently the directory changed: each call still
// answers as a fresh look does, whatever the host changed since the last
// one (names told of one by one, or so many that the directory is read
// anew).  The calls look at that directory alone, as a save does: one that
// goes back and forth between two directories reads them anew and comes to
// keep views.
TEST(DirectoryViews, AWatchedListingAnswersAsAFreshLookThroughEveryChange) {
    int before = InotifyInstances();
    ASSERT_GE(before, 0) << "no /proc/self/fd";
    TempDir dir;
    Fill(dir);
    // Large enough to be watched, whatever the file system's sizes (one
    // whose directories show no size of their names is never watched).
    char name[32];
    int fillers = 0;
    struct stat ds {};
    while (fillers < 20000 && (stat(dir.path().c_str(), &ds) != 0 || ds.st_size < 64 * 1024))
        for (int i = 0; i < 100; ++i, ++fillers) {
            std::snprintf(name, sizeof name, "F%05d.DAT", fillers);
            dir.Write(name, "f");
        }
    auto fresh = [&] {
        sim::Machine f;
        f.MapDrive('C', dir.path());
        f.SetCurrentDrive('C');
        return Seen(f, false);
    };
    auto ok = [](int result, const char* what) { ASSERT_EQ(result, 0) << what << ": " << std::strerror(errno); };
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"nothing changed", [] {}},
        {"a case twin in a spelling met nowhere before", [&] { dir.Write("gEnErIc.dRv", "new twin"); }},
        {"the stored spelling removed", [&] { ok(unlink((dir / "GENERIC.DRV").c_str()), "unlink"); }},
        {"renamed onto the stored spelling",
         [&] { ok(rename((dir / "Gothic.Drv").c_str(), (dir / "GENERIC.DRV").c_str()), "rename"); }},
        {"a FIFO in place of a file",
         [&] {
             ok(unlink((dir / "notes.txt").c_str()), "unlink");
             ok(mkfifo((dir / "notes.txt").c_str(), 0644), "mkfifo");
         }},
        {"a file in place of the FIFO",
         [&] {
             ok(unlink((dir / "PIPE.DRV").c_str()), "unlink");
             dir.Write("PIPE.DRV", "a file now");
         }},
        {"a directory in place of a file",
         [&] {
             ok(unlink((dir / "README").c_str()), "unlink");
             dir.MakeDirectory("README");
         }},
        {"a symlink leading out", [&] { ok(symlink("/", (dir / "OUT.DRV").c_str()), "symlink"); }},
        {"a hard link under the spelling DOS stores",
         [&] { ok(link((dir / "caf\xC3\xA9.drv").c_str(), (dir / "CAF\xC3\xA9.DRV").c_str()), "link"); }},
        {"a name DOS cannot have, and one removed",
         [&] {
             dir.Write("long file name.txt", "no 8.3 name");
             ok(unlink((dir / "LONGNAMEX.DRV").c_str()), "unlink");
         }},
        {"70 names made at once",
         [&] {
             for (int i = 0; i < 70; ++i) {
                 std::snprintf(name, sizeof name, i % 2 ? "N%02d.DRV" : "n%02d.drv", i);
                 dir.Write(name, "n");
             }
         }},
        {"a name made and removed thousands of times, a call after each change",
         [&] {
             // Enough that the items of names gone come to be most of the
             // watched listing's (which is then read anew); reading anew at
             // each call, as without inotify, a few show the same.
             for (int i = 0, n = std::getenv("QUORVEX_NO_INOTIFY") ? 100 : 4500; i < n; ++i) {
                 dir.Write("churn.drv", "c");
                 ASSERT_EQ(pc::DosGetAttributes("CHURN.DRV").value, 0x20) << i;
                 ok(unlink((dir / "churn.drv").c_str()), "unlink");
                 ASSERT_EQ(pc::DosGetAttributes("CHURN.DRV").value, pc::kDosFileNotFound) << i;
             }
         }},
        {"most names removed at once",
         [&] {
             for (int i = 0; i < fillers; i += 2) {
                 std::snprintf(name, sizeof name, "F%05d.DAT", i);
                 ok(unlink((dir / name).c_str()), "unlink");
             }
         }},
    };
    // The lines of what one saw that the other did not (thousands of names
    // are too many to show).
    auto differences = [](const std::string& a, const std::string& b) {
        auto lines = [](const std::string& text) {
            std::vector<std::string> out;
            for (size_t at = 0, end; at < text.size(); at = end + 1) {
                end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                out.push_back(text.substr(at, std::min<size_t>(end - at, 200)));
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        std::vector<std::string> x = lines(a), y = lines(b), onlyA, onlyB;
        std::set_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(onlyA));
        std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(onlyB));
        std::string out;
        for (const auto& l : onlyA) out += "watched only: " + l + "\n";
        for (const auto& l : onlyB) out += "fresh only:   " + l + "\n";
        return out;
    };
    // Watched wherever inotify tells of every change (not on an overlay, say).
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const bool watched = !std::getenv("QUORVEX_NO_INOTIFY") && sim::ChangedHereOnly(fd) &&
                         (ds.st_size >= 64 * 1024 || std::getenv("QUORVEX_WATCH_LISTINGS") || std::getenv("QUORVEX_KEEP_VIEWS"));
    close(fd);
    sim::Machine m;
    m.MapDrive('C', dir.path());
    m.SetCurrentDrive('C');
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(differences(Seen(m, false), fresh()), "") << step.what;
        if (watched) {
            EXPECT_EQ(InotifyInstances(), before + 1) << step.what << ": the listing is watched";
        }
    }
    // What DOS itself changes there too.
    pc::DosResult made = pc::DosCreateNew("MADE.DRV", 0);
    ASSERT_TRUE(made.ok);
    pc::DosClose(made.value);
    EXPECT_TRUE(pc::DosRename("MADE.DRV", "RENAMED.DRV").ok);
    EXPECT_EQ(pc::DosGetAttributes("MADE.DRV").value, pc::kDosFileNotFound);
    EXPECT_EQ(pc::DosGetAttributes("RENAMED.DRV").value, 0x20);
    ok(rename((dir / "RENAMED.DRV").c_str(), (dir / "renamed.drv").c_str()), "rename");
    EXPECT_EQ(pc::DosGetAttributes("RENAMED.DRV").value, 0x20);
    dir.Write("RENAMED.DRV", "a twin");
    EXPECT_EQ(pc::DosDelete("RENAMED.DRV").value, pc::kDosAccessDenied) << "a twin is never removed";
    EXPECT_EQ(differences(Seen(m, false), fresh()), "") << "after DOS's own changes";
}

// An entry spelt as DOS stores its name is kept as a code of 8 bytes.  Over
// many names, near-plain ones too (small letters, a second dot, a blank, a
// byte above 127, too long a part): there is a code exactly for a name of
// ASCII capitals, digits and marks in 8.3 form; it gives its name back,
// codes compare as the names do as strings (DOS's order of a search), and a
// pattern matches a code as it matches the name.
TEST(DirectoryViews, APlainNamesCodeKeepsItsNameAndOrder) {
    const std::string plainChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
    const std::string otherChars = std::string("az.* ?/\\\"+,;=[]|<>") + "\x7F\x82\xC3\x01";
    std::mt19937 random(27);
    auto pick = [&](const std::string& from) { return from[random() % from.size()]; };
    auto part = [&](size_t most) {
        std::string p;
        for (size_t n = 1 + random() % most; n-- > 0;) p += random() % 25 ? pick(plainChars) : pick(otherChars);
        return p;
    };
    std::vector<std::pair<uint64_t, std::string>> coded;
    for (int i = 0; i < 20000; ++i) {
        std::string name = part(9);
        if (random() % 4) name += "." + (random() % 10 ? part(4) : "");
        bool plain = !name.empty() && name.size() <= 12;
        char laid[11];
        plain = plain && sim::LayOut(name.data(), name.size(), laid);
        for (char c : name) plain = plain && (c == '.' || plainChars.find(c) != std::string::npos);
        uint64_t code = sim::PlainCode(name.data(), name.size());
        ASSERT_EQ(code != 0, plain) << name;
        if (!code) continue;
        char back[13];
        ASSERT_EQ(sim::PlainName(code, back), name.size());
        ASSERT_EQ(std::string(back), name);
        ASSERT_EQ(sim::PlainCodeOfLaidOut(laid), code) << name;
        coded.push_back({code, name});
    }
    ASSERT_GT(coded.size(), 5000u);
    // Laid-out forms that are no name's: blanks inside a part, no name part.
    for (const char* laid : {"A B     TXT", "AB      T X", "        TXT", "AB       XY", "A?      TXT"})
        EXPECT_EQ(sim::PlainCodeOfLaidOut(laid), 0u) << laid;
    // Close neighbours as well: names that differ only around the dot.
    for (const char* n : {"A", "A!", "A-", "A.B", "A!.B", "A-.B", "A0", "A.0", "AB", "AB.C", "ABCDEFGH", "ABCDEFGH.I",
                          "ABCDEFG!", "ABCDEFG.H", "A~", "~", "!", "!.!", "~~~~~~~~.~~~", "A.!!!"})
        coded.push_back({sim::PlainCode(n, std::strlen(n)), n});
    std::sort(coded.begin(), coded.end());
    for (size_t i = 1; i < coded.size(); ++i)
        if (coded[i - 1].first != coded[i].first)
            ASSERT_LT(coded[i - 1].second, coded[i].second) << "codes out of the names' order";
        else
            ASSERT_EQ(coded[i - 1].second, coded[i].second) << "one code for two names";
    for (const char* pattern : {"*.*", "*.DRV", "A*", "?.?", "*.", "A?.B", "????????.???", "ABCDEFG?.H*", "*.!"}) {
        std::string t = sim::FcbTemplate(pattern);
        ASSERT_EQ(t.size(), 11u) << pattern;
        for (const auto& c : coded)
            ASSERT_EQ(sim::PlainMatches(c.first, t.data()), sim::FcbMatch(t, c.second)) << pattern << " " << c.second;
    }
}
