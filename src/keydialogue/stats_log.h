#pragma once
// The statistics log of both encipherment programs: how evenly the seeds of
// key groups B and C were used, which output values were produced, and (text
// program, on request, in lines of its own) how the transposition tables
// behaved.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/dialogue.h"
#include "keys/key_set.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace qz {

// What the two programs' logs differ in; each program holds its own.
struct LogTexts {
  std::string_view question;         // at the end of the run, before the log
  std::string_view defaultName;
  std::string_view programName;      // in the log's title line
  std::string_view confirmation;     // before the name on the screen
};

// The lines of the log's debugging section: the transpositions, and the
// coincidences with their shares of them.
std::vector<std::string> debugSectionLines(const DebugCounters& debug);

// The lines of the log. debugSection holds the lines of its debugging
// section, which the text program writes on request; empty, there is none.
std::vector<std::string> statisticsLogLines(const LogTexts& texts, const KeySet& keys,
                                            const UseCounts& counts,
                                            std::span<const std::string> debugSection,
                                            const DateTime& now);

// Asks for the log name, writes the log and confirms on the screen. A name of
// one of the run's files is refused and asked again.
void statisticsLog(Dialogue& dialogue, const LogTexts& texts, const KeySet& keys,
                   const UseCounts& counts, std::span<const std::string> debugSection,
                   const RunFiles& runFiles);
// The log written to the named file, without question or confirmation (the
// caller has kept the name from the run's files).
void writeStatisticsLog(Dialogue& dialogue, const LogTexts& texts, const KeySet& keys,
                        const UseCounts& counts, std::span<const std::string> debugSection,
                        const std::string& name);

}  // namespace qz
