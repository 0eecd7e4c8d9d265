// DOS file name rules of the simulated drives: 8.3 names, upper case, and
// the wildcard matching of find first/next.
#pragma once

#include <string>

namespace sim {

std::string UpperCase(const std::string& s);
// A name DOS can store: 1-8 characters, optionally a dot and 1-3 more, of
// letters, digits, bytes above 127 and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool IsValidDosName(const std::string& name);
// The 11-character template of a pattern ("*.DRV" is "????????DRV"), or ""
// when the pattern is not a valid name with wildcards.
std::string FcbTemplate(const std::string& pattern);
// Whether an (upper case, valid) name matches an 11-character template.
bool FcbMatch(const std::string& fcbTemplate, const std::string& name);

}  // namespace sim
