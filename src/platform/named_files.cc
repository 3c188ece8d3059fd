#include "platform/named_files.h"

#include "platform/error_stop.h"

namespace qz {

namespace {

// Each forwards every call of its interface: one left out would fall back
// to the interface's own default and lose the file's.

class NamedTextOutput final : public TextOutput {
 public:
  NamedTextOutput(std::unique_ptr<TextOutput> file, const std::string& name)
      : file_(std::move(file)), name_(name) {}
  void writeLine(std::string_view line) override {
    concerning(name_, [&] { file_->writeLine(line); });
  }
  void writeLines(std::string_view text, std::span<const std::uint32_t> start) override {
    concerning(name_, [&] { file_->writeLines(text, start); });
  }
  std::optional<FileId> id() const override { return file_->id(); }
  void close() override {
    concerning(name_, [&] { file_->close(); });
  }

 private:
  std::unique_ptr<TextOutput> file_;
  std::string name_;
};

class NamedTextInput final : public TextInput {
 public:
  NamedTextInput(std::unique_ptr<TextInput> file, const std::string& name)
      : file_(std::move(file)), name_(name) {}
  bool atEnd() override {
    return concerning(name_, [&] { return file_->atEnd(); });
  }
  std::string readLine() override {
    return concerning(name_, [&] { return file_->readLine(); });
  }
  void readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters,
                 std::size_t lines) override {
    concerning(name_, [&] { file_->readLines(text, ends, characters, lines); });
  }
  std::optional<std::size_t> readBytes(std::span<char> out) override {
    return concerning(name_, [&] { return file_->readBytes(out); });
  }
  std::optional<std::string> nextLine() override {
    return concerning(name_, [&] { return file_->nextLine(); });
  }
  std::optional<FileId> id() const override { return file_->id(); }
  std::optional<std::uint64_t> size() const override { return file_->size(); }
  void close() override {
    concerning(name_, [&] { file_->close(); });
  }

 private:
  std::unique_ptr<TextInput> file_;
  std::string name_;
};

class NamedRecordFile final : public RecordFile {
 public:
  NamedRecordFile(std::unique_ptr<RecordFile> file, const std::string& name)
      : file_(std::move(file)), name_(name) {}
  std::uint64_t length() const override { return file_->length(); }
  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    concerning(name_, [&] { file_->read(first, out); });
  }
  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    concerning(name_, [&] { file_->write(first, in); });
  }
  void reserve(std::uint64_t length) override {
    concerning(name_, [&] { file_->reserve(length); });
  }
  void sync() override {
    concerning(name_, [&] { file_->sync(); });
  }
  std::optional<FileId> id() const override { return file_->id(); }
  void close() override {
    concerning(name_, [&] { file_->close(); });
  }
  void freeReplacedOnAThread() override { file_->freeReplacedOnAThread(); }

 private:
  std::unique_ptr<RecordFile> file_;
  std::string name_;
};

}  // namespace

std::unique_ptr<TextOutput> named(std::unique_ptr<TextOutput> file, const std::string& name) {
  return std::make_unique<NamedTextOutput>(std::move(file), name);
}

std::unique_ptr<TextInput> named(std::unique_ptr<TextInput> file, const std::string& name) {
  return std::make_unique<NamedTextInput>(std::move(file), name);
}

std::unique_ptr<RecordFile> named(std::unique_ptr<RecordFile> file, const std::string& name) {
  return std::make_unique<NamedRecordFile>(std::move(file), name);
}

}  // namespace qz
