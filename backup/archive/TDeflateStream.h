#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct z_stream_s;

// One raw deflate stream (level 6, window 15, memory level 8, default strategy), reused for
// every piece of work a thread does. A piece whose samples do not shrink is written as
// stored blocks (level 0) inside the stream: the method stays deflate, the CPU goes to data
// that shrink. An entry's data are compressed in pieces, each primed
// with the 32 KiB before it, the way pigz joins independently made blocks into one stream:
// every piece but the last ends on a byte boundary (sync flush), the last one finishes the
// stream, so the pieces written one after another are one valid deflate stream.
class TDeflateStream {
  public:
    // The window a piece may refer back to: the dictionary a following piece gets.
    static constexpr std::size_t cWindow = 32 * 1024;

    TDeflateStream();
    ~TDeflateStream();
    TDeflateStream(const TDeflateStream&) = delete;
    TDeflateStream& operator=(const TDeflateStream&) = delete;

    // Appends the deflated bytes of input to out. dictionary: the (up to) cWindow bytes
    // that precede input in the entry, empty for the first piece. Every zlib return code
    // is checked; a refusal is raised as an EMurnoError naming the call and the code.
    void Compress(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> input,
                  bool last, std::vector<std::uint8_t>& out);

    // At most how many bytes the pieces of an entry of size bytes become.
    static std::uint64_t Bound(std::uint64_t size, std::uint64_t pieces);

    // Whether samples spread over input shrink by less than a few percent at the fastest
    // level; small inputs never count as such.
    bool Incompressible(std::span<const std::uint8_t> input);

  private:
    z_stream_s* FStream;
    z_stream_s* FSample;
};
