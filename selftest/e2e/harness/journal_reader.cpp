/*
 * Reads the journal into one string per run and offers two adjustments for lines whose order or
 * presence depends on timing. ReadJournal() cuts the text at newlines, and JoinedArguments() cuts
 * each line at tabs and unescapes the pieces. The adjustments work on the joined form, telling the
 * tools by the start of the string.
 */
#include "journal_reader.h"

#include <algorithm>
#include <utility>

#include "tree_files.h"

namespace e2e {

namespace {

// The journal writes "\\", "\t" and "\n" for those bytes inside an argument.
std::string Unescaped(const std::string &argument) {
  std::string plain;
  for (size_t i = 0; i < argument.size(); ++i) {
    // A backslash at the very end has no code after it and is kept as it is.
    if (argument[i] != '\\' || i + 1 == argument.size()) {
      plain += argument[i];
      continue;
    }
    const char code = argument[++i];
    plain += code == 't' ? '\t' : code == 'n' ? '\n' : code;
  }
  return plain;
}

// Splits before unescaping, so a tab inside an argument is not taken for a separator: the fields
// "./grab", "-u" and "0" give "./grab -u 0".
std::string JoinedArguments(const std::string &line) {
  std::string joined;
  size_t start = 0;
  for (size_t tab = line.find('\t');; tab = line.find('\t', start)) {
    if (start > 0) {
      joined += ' ';
    }
    joined += Unescaped(line.substr(start, tab - start));
    if (tab == std::string::npos) {
      return joined;
    }
    start = tab + 1;
  }
}

bool StartsWith(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<std::string> ReadJournal(const std::string &host_dir) {
  const std::string path = host_dir + "/journal.log";
  std::vector<std::string> runs;
  if (!PathExists(path)) {
    return runs;
  }
  const std::string text = ReadFile(path);
  size_t start = 0;
  // Text after the last newline is left out, so a line still being written does not count as a
  // run.
  for (size_t newline = text.find('\n'); newline != std::string::npos;
       newline = text.find('\n', start)) {
    runs.push_back(JoinedArguments(text.substr(start, newline - start)));
    start = newline + 1;
  }
  return runs;
}

std::vector<std::string> PlayerBeforeCapture(std::vector<std::string> runs) {
  // Written as i + 1 < size() because size() - 1 would wrap around for an empty list.
  for (size_t i = 0; i + 1 < runs.size(); ++i) {
    // The blank after the name matters: without it "./grabconf" would match as well.
    if (StartsWith(runs[i], "./grab ") && StartsWith(runs[i + 1], "./tvgplay ")) {
      std::swap(runs[i], runs[i + 1]);
    }
  }
  return runs;
}

std::vector<std::string> WithoutPlayer(std::vector<std::string> runs) {
  runs.erase(std::remove_if(runs.begin(), runs.end(),
                            [](const std::string &run) { return StartsWith(run, "./tvgplay "); }),
             runs.end());
  return runs;
}

}  // namespace e2e
