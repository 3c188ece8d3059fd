/*
 * Builds keyboard scripts as lists of lines, one string per answer, in the order they are typed.
 * text() and binary() add the two file names and an "e" to the shared opening answers and end with
 * rest, which the save and log builders replace to turn one late question into a yes. The load
 * builders spell out their whole list instead, since their yes comes before the file names.
 */
#pragma once
// Replies that take the two encipherment programs to one file question
// each: output, input, key file load and save, statistics log. The rest of
// the run answers no.

#include <string>
#include <vector>

#include "faults/fault_fixture.h"

namespace qz::faults {

inline std::vector<std::string> text(const std::string& out, const std::string& in,
                                     const std::vector<std::string>& rest = {"n", "n"}) {
  return textStart() + std::vector<std::string>{out, in, "e"} + rest;
}
// The "y" takes the key file question, so the key name and an empty line follow it; the last "n"
// declines the log.
inline std::vector<std::string> textSave(const std::string& key) {
  return text("out.txt", "plain.txt", {"y", key, "", "n"});
}
inline std::vector<std::string> textLog(const std::string& log) {
  return text("out.txt", "plain.txt", {"n", "y", log});
}
inline std::vector<std::string> textLoad(const std::string& key) {
  return {"n", "n", "n", "n", "y", key, "", "out.txt", "plain.txt", "e", "n", "n"};
}

inline std::vector<std::string> binary(const std::string& out, const std::string& in,
                                       const std::vector<std::string>& rest = {"n", "n"}) {
  return binaryStart() + std::vector<std::string>{out, in, "e"} + rest;
}
inline std::vector<std::string> binarySave(const std::string& key,
                                           const std::string& in = "plain.bin") {
  return binary("out.bin", in, {"y", key, "", "n"});
}
inline std::vector<std::string> binaryLog(const std::string& log,
                                          const std::string& in = "plain.bin") {
  return binary("out.bin", in, {"n", "y", log});
}
inline std::vector<std::string> binaryLoad(const std::string& key) {
  return {"n", "n", "c", "n", "y", key, "", "out.bin", "plain.bin", "e", "n", "n"};
}

inline std::vector<std::string> erase(const std::string& name) { return {name, "", "9"}; }

}  // namespace qz::faults
