// qvdrv's writing of a record file: QVSETUP's own save (setup/safe_save),
// run on the simulated PC with drive C: on the file's directory, so that a
// build stopped part-way leaves the journal QVSETUP's start repairs, and the
// file keeps its permissions, owner, links and holes and can be written on a
// full disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {
class Machine;
}

namespace qvdrv {

// Writes bytes (a main configuration, a printer configuration with whatever
// it holds beyond the record) as the whole content of the host file path,
// first settling what interrupted saves left in its directory.  A printer
// configuration of 1613 bytes alone over a file that exists keeps what the
// file holds beyond them.  The file's
// name must be one DOS can have, and one file of the directory only, in any
// case; a read-only file, a directory or another kind of file is not
// written.  False with a message for standard error (one line, "qvdrv: "
// first) when it is not written or does not read back the same.  arrange,
// when given, is called with the machine once the repair has run, before
// the save (tests cut its power there).
bool SaveRecordFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err,
                    const std::function<void(sim::Machine&)>& arrange = nullptr);

// A note for standard error ("qvdrv: note: ...") when a save of the host
// file path was stopped part-way and its journal lies beside it; "" when
// none does.  Reads only: nothing is written.
std::string UnfinishedSavesBeside(const std::string& path);

}  // namespace qvdrv
