// DOS file name rules of the simulated drives: 8.3 names, upper case, the
// wildcard matching of find first/next, and how host names (UTF-8) and DOS
// names (code page 437 bytes) stand for each other.
#pragma once

#include <string>

namespace sim {

std::string UpperCase(const std::string& s);
// Whether the n bytes of name are an 8.3 name of the bytes a DOS name may
// hold (as IsValidDosName), laid out in *laid as the 11 characters of a
// template (FcbTemplate), its letters in capitals.
bool LayOut(const char* name, size_t n, char laid[11]);
// A name DOS can store: 1-8 characters, optionally a dot and 1-3 more, of
// letters, digits, bytes above 127 and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool IsValidDosName(const std::string& name);
// Whether DOS takes a (upper case) name for one of its devices: CON, PRN,
// AUX, NUL, CLOCK$, COM1-4 and LPT1-3, in any directory and whatever
// extension follows ("PRN.DRV" is the printer).
bool IsDeviceName(const std::string& name);
// The 11-character template of a pattern ("*.DRV" is "????????DRV"), or ""
// when the pattern is not a valid name with wildcards.
std::string FcbTemplate(const std::string& pattern);
// Whether an (upper case, valid) name matches an 11-character template.
bool FcbMatch(const std::string& fcbTemplate, const std::string& name);
// Whether a name laid out as the 11 characters of a template (LayOut)
// matches an 11-character template.
bool LaidOutMatches(const char* fcbTemplate, const char* laid);

// The DOS name a host name shows as: its UTF-8 read as code page 437 and put
// in capitals as DOS stores names ("café.drv" is "CAF\x82.DRV").  False, with
// the reason in *why, when the host name has no DOS form.
bool HostNameToDos(const std::string& hostName, std::string* dosName, std::string* why);
// The host name a DOS name is stored under: its code page 437 bytes in UTF-8.
std::string DosNameToHost(const std::string& dosName);

}  // namespace sim
