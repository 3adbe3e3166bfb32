// Sequential text files with the engine's rules: output lines end with CR LF;
// an output file is opened without being emptied, and is replaced by what the
// run writes from its first line on, so a file the run never writes keeps its
// contents. Input files are only read, never created.
#pragma once

#include <string>
#include <string_view>

namespace korval {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Opens (creating if missing) without emptying. False and an error text
    // when the file cannot be opened for writing.
    bool open(const std::string& name);
    // Writes one record; the first record of the run empties the file first.
    void writeLine(std::string_view text);
    // Flushes and closes; false when any write or the close failed.
    bool close();

    bool isOpen() const { return fd_ >= 0; }
    bool failed() const { return failed_; }
    bool written() const { return written_; }
    const std::string& name() const { return name_; }
    const std::string& errorText() const { return error_; }

private:
    void flush();
    void fail(const char* what, int err);

    int fd_ = -1;
    bool written_ = false;
    bool failed_ = false;
    std::string name_;
    std::string error_;
    std::string buffer_;
};

class InputFile {
public:
    enum class ReadResult { Line, End, Error };

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Opens an existing regular file for reading; false and an error text
    // when it is missing, a directory or unreadable.
    bool open(const std::string& name);
    // Reads the next line without its LF and one CR before it.
    ReadResult readLine(std::string& line);
    void close();

    bool isOpen() const { return fd_ >= 0; }
    int lineNumber() const { return lineNumber_; }
    const std::string& name() const { return name_; }
    const std::string& errorText() const { return error_; }

private:
    bool fill();

    int fd_ = -1;
    int lineNumber_ = 0;
    bool atEnd_ = false;
    std::string name_;
    std::string error_;
    std::string buffer_;
    size_t position_ = 0;
};

}  // namespace korval
