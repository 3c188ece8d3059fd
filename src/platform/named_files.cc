/*
 * Wraps an open text output, text input or record file in an object of the same interface that
 * remembers a name. Calls that do the file's work pass through on(), which runs them inside
 * concerning() with that name; simple queries go straight to the wrapped file. The named()
 * overloads at the end pick the wrapper by the file's interface.
 */
#include "platform/named_files.h"

#include <functional>
#include <utility>

#include "run/error_stop.h"

namespace qz {

namespace {

// A file and the name it was opened by. Each class below forwards every call
// of its interface: one left out would fall back to the interface's own
// default and lose the file's.
template <class File>
class Named : public File {
 public:
  Named(std::unique_ptr<File> file, const std::string& name)
      : file_(std::move(file)), name_(name) {}
  std::optional<FileId> id() const override { return file_->id(); }
  void close() override { on(&File::close); }

 protected:
  // The call on the file, a stop on its way concerning the name.
  template <class Call, class... Args>
  decltype(auto) on(Call call, Args&&... args) {
    // The call goes through a pointer to the interface's member, so virtual dispatch still reaches
    // the wrapped file's own override. decltype(auto) passes its result back unchanged, void
    // included.
    return concerning(name_, [&]() -> decltype(auto) {
      return std::invoke(call, *file_, std::forward<Args>(args)...);
    });
  }

  std::unique_ptr<File> file_;

 private:
  // A copy, so the caller's string need not outlive the file.
  std::string name_;
};

class NamedTextOutput final : public Named<TextOutput> {
 public:
  using Named::Named;
  void writeLine(std::string_view line) override { on(&TextOutput::writeLine, line); }
  void writeLines(std::string_view text, std::span<const std::uint32_t> start) override {
    // Passed on as one call: the inherited default would split the text and make a writeLine call
    // for each line.
    on(&TextOutput::writeLines, text, start);
  }
};

class NamedTextInput final : public Named<TextInput> {
 public:
  using Named::Named;
  bool atEnd() override { return on(&TextInput::atEnd); }
  std::string readLine() override { return on(&TextInput::readLine); }
  void readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters,
                 std::size_t lines) override {
    on(&TextInput::readLines, text, ends, characters, lines);
  }
  std::optional<std::size_t> readBytes(std::span<char> out) override {
    // The inherited default returns nullopt, which would tell a caller that this input gives lines
    // only.
    return on(&TextInput::readBytes, out);
  }
  std::optional<std::string> nextLine() override { return on(&TextInput::nextLine); }
  // on() is not const, so const queries such as this one call the file directly.
  std::optional<std::uint64_t> size() const override { return file_->size(); }
};

class NamedRecordFile final : public Named<RecordFile> {
 public:
  using Named::Named;
  std::uint64_t length() const override { return file_->length(); }
  std::optional<std::uint64_t> lengthNow() const override { return file_->lengthNow(); }
  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    on(&RecordFile::read, first, out);
  }
  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    on(&RecordFile::write, first, in);
  }
  // The inherited default does nothing, so the room would seem secured without the file having
  // been asked.
  void reserve(std::uint64_t length) override { on(&RecordFile::reserve, length); }
  void sync() override { on(&RecordFile::sync); }
  void freeReplacedOnAThread() override { file_->freeReplacedOnAThread(); }
};

}  // namespace

// The wrapper takes over the file, which must not be null: calls dereference it unchecked.
// Destroying the wrapper destroys the file with it.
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
