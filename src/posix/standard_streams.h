#pragma once
// Standard input and output of the process, for the names "-" of a command
// line (platform/standard_streams.h). Each stream opened works on a copy of
// the descriptor, so that closing it leaves the process's own in place.

#include "platform/standard_streams.h"

namespace qz {

class ProcessStreams final : public StandardStreams {
 public:
  std::unique_ptr<TextInput> textInput() override;
  std::unique_ptr<TextOutput> textOutput() override;
  std::string readAll() override;
  std::unique_ptr<RecordFile> recordInput(std::size_t recordSize, std::uint64_t most) override;
  std::unique_ptr<RecordFile> recordOutput(std::size_t recordSize) override;
  void write(std::string_view text) override;
  std::optional<FileId> outputFile() override;
};

}  // namespace qz
