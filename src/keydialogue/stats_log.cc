/*
 * Turns the use counts of a finished run into text lines and writes them to a file. Control runs
 * from statisticsLog, which settles the file name, to writeStatisticsLog, which opens the file,
 * takes the finished lines from statisticsLogLines and writes them one by one. statisticsLogLines
 * itself touches neither file nor clock: the date comes in as an argument, and so do the debugging
 * lines, which debugSectionLines makes beforehand. Nothing is kept here between calls.
 */
#include "keydialogue/stats_log.h"

#include <cstdio>

#include "console/numeric_text.h"
#include "platform/files.h"
#include "run/visible_text.h"

namespace qz {

namespace {

// A count wider than its field widens the line; it is never cut.
std::string keyLine(int key, UseCount count) {
  // Room for the widest values: 4 + 11 + 4 + 20 + 1 characters and the NUL make 41 bytes.
  char buf[48];
  std::snprintf(buf, sizeof buf, "    %3d    %7lld ", key, static_cast<long long>(count));
  return buf;
}

std::string characterLine(int code, UseCount count) {
  // Only printable ASCII is shown as itself, so that a control code cannot break the line: 65
  // shows as A, 10 (line feed) as a blank.
  const char shown = code >= 32 && code <= 126 ? static_cast<char>(code) : ' ';
  char buf[56];
  std::snprintf(buf, sizeof buf, "    %4d      %c    %7lld ", code, shown,
                static_cast<long long>(count));
  return buf;
}

}  // namespace

std::vector<std::string> debugSectionLines(const DebugCounters& debug) {
  std::vector<std::string> lines = {" ", " * Debuging Statistics", " ", " "};
  const float total = debug.transpositions;
  // With no line transposed there is nothing a coincidence could be a share
  // of: both percentages are written as 0.
  const auto percent = [total](float part) { return total == 0 ? 0.0f : part * 100.0f / total; };
  lines.push_back(zoneFilled(" Transposition count: " + numericText(total)) + " 100%");
  // The share is taken of all transpositions: 50 coincidences among 200 give 50 * 100 / 200 = 25.
  lines.push_back(zoneFilled("      coincidences T1 " + numericText(debug.coincidencesT1)) +
                  numericText(percent(debug.coincidencesT1)) + "%");
  lines.push_back(zoneFilled("      coincidences T2 " + numericText(debug.coincidencesT2)) +
                  numericText(percent(debug.coincidencesT2)) + "%");
  lines.push_back(" ");
  lines.push_back(" ");
  return lines;
}

std::vector<std::string> statisticsLogLines(const LogTexts& texts, const KeySet& keys,
                                            const UseCounts& counts,
                                            std::span<const std::string> debugSection,
                                            const DateTime& now) {
  // The sum of whole counts, exact however long the run.
  UseCount processed = 0;
  // The draw engine adds one use of B and one of C for each draw it counts, so B alone gives the
  // total; adding C would double it. Seeds are numbered from 1, and element 0 stays out of the
  // sum.
  for (int i = 1; i <= keys.nB; ++i) processed += counts.b[static_cast<std::size_t>(i)];

  std::vector<std::string> lines = {
      " ",
      " <<<<< " + std::string(texts.programName) + " Statistics for Keys Used >>>>>",
      " ",
      " ",
      " Date and Time Stamp        = " + now.date() + " " + now.time(),
      " Keys Setup (B) size        = " + numericText(std::int64_t{keys.nB}),
      " Keys Setup (C) size        = " + numericText(std::int64_t{keys.nC}),
      " Total Characters processed = " + numericText(processed),
      " ",
      " ----- Key Utilitization/Balance -----",
      " ",
      " ",
      " * For Key Group (B)",
      " ",
      "    KEY      Count",
  };
  // A seed that was never used still gets its line, with count 0, so that an uneven use shows.
  for (int i = 1; i <= keys.nB; ++i) lines.push_back(keyLine(i, counts.b[i]));
  for (const char* l : {" ", " ", " * For Key Group (C)", " ", "    KEY      Count"}) lines.push_back(l);
  for (int i = 1; i <= keys.nC; ++i) lines.push_back(keyLine(i, counts.c[i]));
  for (const char* l : {" ", " ", " * Output Character Set Statistics:", " ",
                        "    CHR$    Char     Count", "    Num     ----     Occur"}) {
    lines.push_back(l);
  }
  for (int code = 0; code < 256; ++code) {
    // Unlike the seeds, output values that never occurred are left out.
    if (counts.output[code] != 0) lines.push_back(characterLine(code, counts.output[code]));
  }
  lines.push_back(" ");

  // An empty section inserts nothing, and the end line then follows the blank line directly.
  lines.insert(lines.end(), debugSection.begin(), debugSection.end());
  lines.push_back(" *** END of STATISTICAL LOG ***");
  return lines;
}

void statisticsLog(Dialogue& dialogue, const LogTexts& texts, const KeySet& keys,
                   const UseCounts& counts, std::span<const std::string> debugSection,
                   const RunFiles& runFiles) {
  dialogue.printLine("Enter Stat Log File Name or 'LPT1:' or default of blank");
  std::string name;
  for (;;) {
    // Set back before each question, so that a refused name is not carried into the next one.
    name = " ";
    dialogue.itemInput("Enter Log File Name: ", name);
    // A leading blank alone selects the default, whatever follows it. The default then passes the
    // same check as a typed name.
    if (name.empty() || name.front() == ' ') name = texts.defaultName;
    if (!runFiles.refuses(dialogue.env().files, name, Guarded::DataAndKeyFiles)) break;
    dialogue.printLine(kRunFileRefused);
  }
  writeStatisticsLog(dialogue, texts, keys, counts, debugSection, name);
  dialogue.printLine(std::string(texts.confirmation) + visibleName(name) + " ***");
}

void writeStatisticsLog(Dialogue& dialogue, const LogTexts& texts, const KeySet& keys,
                        const UseCounts& counts, std::span<const std::string> debugSection,
                        const std::string& name) {
  // A deciphering log tells how often each plain character occurred.
  auto log = dialogue.openTextOutput(name, Permissions::OwnerOnlyWhenNew);
  // The lines are built once, before the first is written, so the whole log carries a single time
  // stamp: that of the writing.
  for (const auto& line : statisticsLogLines(texts, keys, counts, debugSection, dialogue.env().clock.now())) {
    log->writeLine(line);
  }
  // Closed before the confirmation, so that a write error is never reported
  // as a saved log.
  log->close();
}

}  // namespace qz
