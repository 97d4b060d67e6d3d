#pragma once
// ParameterBlock: writes, and reads back, sectioned text files. A file is a sequence of blocks;
// each begins with a header line "[name]" and holds either entry lines (key=value) or raw data
// lines (a DataBlock). Misuse is reported on the debugger output only, in messages that begin
// "ParameterBlock Error : ", and the operation then does nothing.
//
// Nothing is cut: entry lines, names, data lines and tokens are kept whole, whatever their
// length, so every file this class writes reads back as written (up to the blanks that reading
// strips from entry and header lines). File positions are 64-bit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One record of the block index of an input file.
struct BlockLocation {
  int64_t offset = 0;     // stream position just after the header line
  int32_t lineCount = 0;  // lines from the header line to the next header line or the end
  std::string name;       // the header's name
  int64_t line = 0;       // 1-based line of the header, counted from where indexing began
};

// One header line of an input file, repeated names included: what readers that report lines
// or look at every header (not only the first of a name, as FindBlock does) need.
struct HeaderLine {
  int64_t offset = 0;     // stream position just after the header line
  int64_t line = 0;       // 1-based line, counted as BlockLocation::line
  int32_t lineCount = 0;  // lines after it up to the next header line or the end
  int32_t block = 0;      // index in blocks of the first header of this name
  std::string name;       // this header's name, as written (its case may differ from the first's)
};

// Type codes of a DataToken.
enum : int32_t { TOKEN_INTEGER = 0, TOKEN_FLOAT = 1, TOKEN_TEXT = 2 };

// One typed field of a data line; only the value of its type is meaningful.
struct DataToken {
  int32_t type = TOKEN_INTEGER;  // TOKEN_INTEGER, TOKEN_FLOAT or TOKEN_TEXT
  int32_t intValue = 0;          // when TOKEN_INTEGER
  float floatValue = 0.0f;       // when TOKEN_FLOAT
  std::string textValue;         // when TOKEN_TEXT
};

// Cuts a writable text into tokens. NextToken writes a NUL over the delimiter that ends a token,
// so callers work on a copy. A run of delimiters between two tokens counts as one; a text that
// begins with a delimiter yields an empty first token; an empty text yields one empty token.
// NUL bytes inside the text are ordinary characters, never delimiters.
struct Tokenizer {
  char* token = nullptr;           // start of the last token handed out; null before the first
  char* rest = nullptr;            // the rest of the text; null when no further token remains
  char* end = nullptr;             // the text's terminating NUL
  size_t tokenLength = 0;          // length of the last token handed out
  explicit Tokenizer(char* text);  // text: writable and NUL-terminated, not owned
  Tokenizer(char* text, size_t length);   // text[length] is NUL; text is not owned
  explicit Tokenizer(std::string& text);  // works on text's characters in place
  // The next token (NUL-terminated, tokenLength long) up to one of delimiters (non-null), or
  // null when no token remains.
  char* NextToken(const char* delimiters);
};

class ParameterBlock {
 public:
  ParameterBlock() = default;
  ~ParameterBlock();                                // performs Release
  ParameterBlock(ParameterBlock&& other) noexcept;  // other is left as a new ParameterBlock
  ParameterBlock& operator=(ParameterBlock&& other) noexcept;
  ParameterBlock(const ParameterBlock&) = delete;  // entry sets are duplicated by CopyEntries
  ParameterBlock& operator=(const ParameterBlock&) = delete;

  // Writing. file is borrowed (never opened or closed here), non-null and writable; writing
  // starts at its current position. Leaves input and data mode.
  void OpenForOutput(std::FILE* file);
  // Copies name (non-null) into `name`.
  void SetBlockName(const char* name);
  // Sets the entry line of key (non-null, no "=" or line feed; matched without regard to ASCII
  // case) to key=value and a line feed, replacing the first line with that key or appending.
  // Always 1.
  int SetValue(const char* key, const char* value);
  int SetInt(const char* key, int32_t value);  // SetValue with "%i" of value; always 1
  int SetFloat(const char* key, float value);  // SetValue with "%f" of value; always 1
  // The value of the first entry line with key, without one enclosing double quote at each end:
  // 1 found, 0 not (value empty).
  int GetValue(const char* key, std::string& value) const;
  // Writes "[name]", a line feed and every entry line; an entry line that does not end in a
  // line feed (one read by ReadBlock) gets one. Leaves data mode.
  void WriteBlock();
  // Writes "[name]" and a line feed for name (non-null) and enters data mode; `name` unchanged.
  void StartDataBlock(const char* name);
  // Writes line unchanged (the caller supplies the line feed); needs data mode.
  void WriteDataLine(const char* line);  // line non-null
  void WriteDataLine(std::string_view line);
  // Empties `name` and releases the entry lines and tokens; file, flags and index stay.
  void Clear();
  // Clear, then copies other's entry lines in order (other may be this block: then none remain).
  void CopyEntries(const ParameterBlock& other);
  // Releases the entry lines, the block index and the tokens; name, flags and file stay.
  void Release();

  // Reading. file is borrowed, non-null and readable; indexes every header from offset (from the
  // start of the stream) to the end. A failed seek indexes nothing.
  void OpenForInput(std::FILE* file, int64_t offset);
  // Reading from memory: text is borrowed and outlives the reading; positions are offsets into
  // it. Its lines read as a text-mode stream reads a file's bytes: a carriage return before a
  // line feed is not part of the line. A Ctrl-Z is an ordinary character here (a caller that
  // holds a file's bytes ends the text where a stream would). Indexes every header from offset
  // to the end; an offset at the end indexes nothing, for a reader that only takes data lines
  // by position (EnterDataLines). Readers of one text on several threads each have their own
  // ParameterBlock.
  void OpenForInput(std::string_view text, int64_t offset);
  // Indexing a text that is read in pieces, for a reader that never holds it whole:
  // OpenForInputPieces opens for input on no text (entry and data lines are not read through
  // it) with an empty index; IndexPiece adds the headers of the next piece, which begins at
  // offset in the text, just after the piece before, and ends in a line feed unless it is the
  // last; EndPieces ends the index. The index is then the one that OpenForInput(text, 0) makes
  // of the pieces' text, by the same rule.
  void OpenForInputPieces();
  void IndexPiece(std::string_view piece, int64_t offset);
  void EndPieces();
  // The text of the last OpenForInput on a text; empty after one on a stream.
  std::string_view InputText() const { return text_; }
  // Index of the first block named name (ASCII case ignored), or -1. Constant time.
  int FindBlock(const char* name) const;
  // Loads the entry lines of block name: 1 read, 0 not (not open for input, or no such block;
  // the entry lines then stay as they were). A stream that ends early ends the block there.
  int ReadBlock(const char* name);
  // Loads the entry lines of the lineCount lines from offset (a block record's) as ReadBlock
  // loads a block's, without looking a block up: for readers that each take blocks of one index
  // on threads of their own. 1 read, 0 not open for input (the entry lines then stay as they
  // were).
  int ReadEntryLines(int64_t offset, int32_t lineCount);
  // The value of key through GetValue: TRUE/ON/YES give 1, FALSE/OFF/NO 0, anything else as
  // strtol with base 0 (clamped to 32 bits). 1 found, 0 not (value untouched).
  int GetInt(const char* key, int32_t* value) const;
  // The value of key as atof reads it (in the C locale), narrowed: 1 found, 0 not (untouched).
  int GetFloat(const char* key, float* value) const;
  // As GetValue, GetInt and GetFloat, storing defaultValue when the key is absent (result 0).
  int GetValueDefault(const char* key, const char* defaultValue, std::string& value) const;
  int GetIntDefault(const char* key, int32_t defaultValue, int32_t* value) const;
  int GetFloatDefault(const char* key, float defaultValue, float* value) const;
  // Positions the stream at DataBlock name and enters DataBlock reading: its number of lines,
  // 0 when absent (nothing changes then) or empty.
  int FindDataBlock(const char* name);
  // Enters DataBlock reading of lineCount lines from offset (the start of a line, as a block
  // record or a count of bytes read gives it), without looking a block up: for readers that
  // each take a part of one block. Answers lineCount, 0 when the input cannot be placed there.
  int EnterDataLines(int64_t offset, int32_t lineCount);
  // Reads the next line of the DataBlock and splits it at commas and line feeds into tokens:
  // the number of tokens (at least 1), 0 on failure (tokens then stay as they were). rawLine may
  // be null; gets the line as read, "\n" included. A stream that ends before the block's counted
  // lines ends the block there (result 0, no message).
  int ReadDataLine(std::string* rawLine);
  // The next line of the DataBlock as read, without its line end and without cutting it into
  // tokens (tokens stay as they were), for readers that check a line's text themselves. line
  // views storage of this block until the next read. false at the end of the block.
  bool ReadRawDataLine(std::string_view& line);
  // Token index of the last data line as an int, float or text: 1 done, 0 index outside the
  // tokens (nothing written).
  int GetTokenInt(int index, int32_t* value) const;
  int GetTokenFloat(int index, float* value) const;
  int GetTokenText(int index, std::string& value) const;
  // Writes the stripped keys of the entry lines (or the names of the block index), each followed
  // by "?", into buffer of size bytes, stopping at the first that does not fit with a byte to
  // spare behind the NUL; answers the length written. size < 1 or null buffer: writes nothing, 0.
  int ListKeys(char* buffer, int size) const;
  int ListBlockNames(char* buffer, int size) const;

  std::FILE* file = nullptr;          // borrowed; never opened or closed here
  int32_t openForInput = 0;           // 1 while attached for reading
  int32_t openForOutput = 0;          // 1 while attached for writing
  int32_t blockCount = 0;             // records in blocks
  int32_t blockCapacity = 0;          // records blocks has room for: 10 at first, then half as
                                      // much again (in tens), so indexing stays linear
  std::vector<BlockLocation> blocks;  // block index of the input file, in header order
  std::vector<HeaderLine> headers;    // every header line of the input file, in file order
  int32_t entryCount = 0;             // entry lines in entries
  std::vector<std::string> entries;   // entry lines in insertion order
  std::string name;                   // the current block name
  int32_t inReadDataBlock = 0;        // 1 while a DataBlock is being read
  int32_t inWriteDataBlock = 0;       // 1 after StartDataBlock, until WriteBlock or an open
  int32_t dataLineCount = 0;          // lines of the DataBlock being read
  int32_t dataLinesRead = 0;          // lines of it read so far
  int32_t tokenCount = 0;             // tokens of the last data line read
  std::vector<DataToken> tokens;      // its first tokenCount slots hold those tokens

 private:
  void FreeEntries();
  void ReleaseTokens();
  void ReleaseBlockIndex();
  // Position in blocks of each name, by its ASCII-lowercased form: lookups take constant time.
  std::unordered_map<std::string, int32_t> blockNumbers_;
  std::string lineStorage_;  // the line being read, where the stream's lines are not viewed
  // Reading from memory: the next line of text_ from textPosition_ without its line end;
  // false at its end.
  bool NextTextLine(std::string_view& line);
  // The next line of the input without its line end, from the stream or the text; false at
  // the end. lineFeed (nullable): whether a line feed ended it.
  bool NextInputLine(std::string_view& line, bool* lineFeed);
  bool SeekInput(int64_t offset);
  int64_t TellInput() const;
  void IndexHeaders();  // the block index from the input's position to its end
  // What indexing keeps from line to line (and from piece to piece).
  struct IndexState {
    int64_t lines = 0;            // lines before the next one indexed
    int64_t openHeaderLine = -1;  // header line of the newest record while its count is open
    bool unendedLine = false;     // the text so far ends in a line without a line feed
    std::string stripped;         // storage of the stream's header lines
  };
  IndexState indexing_;
  // Records the header of name headerName and index key key, the indexing_.lines-th line,
  // after which the input stands at offsetAfter.
  void AddHeader(std::string&& headerName, std::string&& key, int64_t offsetAfter);
  // The header lines of text from start, its offsets counted from base.
  void IndexTextHeaders(std::string_view text, size_t start, int64_t base);
  void EndIndex();           // closes the counts of the last records
  std::string_view text_;    // the input when reading from memory
  bool textInput_ = false;   // reading text_ rather than file
  size_t textPosition_ = 0;  // offset of the next line of text_
};

// 1 when a and b hold the same keys with the same values (order, ASCII case and enclosing
// double quotes ignored), 0 otherwise.
int SameEntries(const ParameterBlock& a, const ParameterBlock& b);

// Formats by format (our own literal, never outside text) in the C locale, keeps at most 255
// characters (the debugger-message limit) and sends the text to OutputDebugStringA.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void DebugPrint(const char* format, ...);

// Copies input to output without the blanks, tabs, carriage returns and line feeds that stand
// outside double quotes and square brackets. output (non-null) has room for strlen(input) + 1.
void StripLine(const char* input, char* output);
// The same over any text (NUL bytes included); output is replaced.
void StripLine(std::string_view input, std::string& output);

// TOKEN_TEXT when text holds a letter (IsCharAlphaA), else TOKEN_FLOAT when it holds a ".",
// else TOKEN_INTEGER.
int TokenTypeOf(std::string_view text);
// Sets token's type by TokenTypeOf and its value: strtol base 0 (clamped to 32 bits), atof
// narrowed to float, or a copy of the text.
void ParseToken(std::string_view text, DataToken& token);
int32_t TokenToInt(const DataToken& token);  // a float is cut toward zero (NaN 0, clamped)
float TokenToFloat(const DataToken& token);
void TokenToText(const DataToken& token, std::string& text);     // "%i", "%f" or the text
void AppendTokenText(const DataToken& token, std::string& out);  // TokenToText appended to out
// TokenToText of a TOKEN_INTEGER or TOKEN_FLOAT token into out, which has room for 318 bytes
// (the longest "%f" and its NUL); answers the length written.
int FormatNumberToken(const DataToken& token, char* out);
