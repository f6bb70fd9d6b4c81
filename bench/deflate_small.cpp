// Compresses every small file of a folder tree as a raw deflate stream (ZIP method 8) with zlib
// and with libdeflate, and prints input MB/s (one thread, best of 3 passes taken in turns) and the
// total compressed size against zlib level 6 side by side. Every output is inflated back and
// compared first, so a figure never comes from a wrong stream.
//   bench_deflate_small <folder> [runs]
// A file counts as small when the packer compresses it in one piece (below 1 MiB); the larger
// files are compressed once with zlib level 6 to show what share of the deflate time the
// small files take.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The packer's piece size: a file below it is one piece, compressed on its own.
constexpr std::uintmax_t cSmallLimit = 1024 * 1024;

using TBytes = std::vector<std::uint8_t>;
// Compresses one whole file into the output given (emptied first).
using TCompress = std::function<void(const TBytes&, TBytes&)>;

TBytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    TBytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return data;
}

void Check(int code, const char* call) {
    if (code != Z_OK && code != Z_STREAM_END) {
        throw std::runtime_error(std::string(call) + " failed: " + std::to_string(code));
    }
}

z_stream NewDeflate(int level) {
    z_stream z{};
    Check(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), "deflateInit2");
    return z;
}

// One Z_FINISH call into a buffer of deflateBound's size, as the packer does for one piece.
void DeflateWhole(z_stream& z, const TBytes& in, TBytes& out) {
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 16);
    z.next_in = const_cast<std::uint8_t*>(in.data());  // zlib does not write through it
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish in its bound");
    }
    out.resize(z.total_out);
}

TBytes Inflate(const TBytes& in, std::size_t size) {
    z_stream z{};
    Check(inflateInit2(&z, -15), "inflateInit2");
    TBytes out(size + 1);  // one spare byte shows a stream that inflates to too much
    z.next_in = const_cast<std::uint8_t*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int code = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    Check(code == Z_STREAM_END ? Z_OK : Z_DATA_ERROR, "inflate");
    return out;
}

struct TResult {
    double Seconds = 0;
    std::uint64_t Compressed = 0;
};

// Compresses every file once and checks that each stream inflates back to its file; returns
// the total compressed size.
std::uint64_t Verify(const std::vector<TBytes>& files, const TCompress& compress) {
    std::uint64_t total = 0;
    TBytes out;
    for (const auto& file : files) {
        compress(file, out);
        if (Inflate(out, file.size()) != file) {
            throw std::runtime_error("a stream does not inflate back to its file");
        }
        total += out.size();
    }
    return total;
}

// One timed pass over all files.
double Pass(const std::vector<TBytes>& files, const TCompress& compress) {
    TBytes out;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& file : files) {
        compress(file, out);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

struct TLibdeflate {
    explicit TLibdeflate(int level) : Compressor(libdeflate_alloc_compressor(level)) {
        if (Compressor == nullptr) {
            throw std::runtime_error("libdeflate_alloc_compressor failed");
        }
    }
    ~TLibdeflate() { libdeflate_free_compressor(Compressor); }
    TLibdeflate(const TLibdeflate&) = delete;
    TLibdeflate& operator=(const TLibdeflate&) = delete;

    void operator()(const TBytes& in, TBytes& out) const {
        out.resize(libdeflate_deflate_compress_bound(Compressor, in.size()));
        const std::size_t size =
            libdeflate_deflate_compress(Compressor, in.data(), in.size(), out.data(), out.size());
        if (size == 0) {
            throw std::runtime_error("libdeflate_deflate_compress found no room");
        }
        out.resize(size);
    }

    libdeflate_compressor* Compressor;
};

// Deflates a file of any size with zlib level 6 in pieces, output thrown away; adds the time
// spent in deflate to `seconds` and returns the bytes read.
std::uint64_t DeflateFile(const std::filesystem::path& path, double& seconds) {
    std::ifstream in(path, std::ios::binary);
    z_stream z = NewDeflate(6);
    TBytes piece(cSmallLimit);
    TBytes out(256 * 1024);
    std::uint64_t total = 0;
    int code = Z_OK;
    while (code != Z_STREAM_END) {
        in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0 && !in.eof()) {
            throw std::runtime_error("cannot read " + path.string());
        }
        total += got;
        z.next_in = piece.data();
        z.avail_in = static_cast<uInt>(got);
        const int flush = got < piece.size() ? Z_FINISH : Z_NO_FLUSH;
        const auto start = std::chrono::steady_clock::now();
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            code = deflate(&z, flush);
            Check(code == Z_BUF_ERROR ? Z_OK : code, "deflate");
        } while (z.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        seconds += took.count();
    }
    deflateEnd(&z);
    return total;
}

int Run(const std::filesystem::path& root, int runs) {
    std::vector<std::filesystem::path> small;
    std::vector<std::filesystem::path> large;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().filename() != ".complete") {
            (entry.file_size() < cSmallLimit ? small : large).push_back(entry.path());
        }
    }
    std::sort(small.begin(), small.end());
    std::vector<TBytes> files;
    std::uint64_t input = 0;
    for (const auto& path : small) {
        files.push_back(ReadAll(path));
        input += files.back().size();
        if (files.back().size() > UINT_MAX) {
            throw std::runtime_error("too large for one zlib call: " + path.string());
        }
    }
    std::printf("%zu small files (below 1 MiB), %.2f MiB; best of %d passes, one thread\n",
                files.size(), static_cast<double>(input) / (1024 * 1024), runs);

    z_stream reused = NewDeflate(6);
    const TLibdeflate fast4(4);
    const TLibdeflate fast5(5);
    const TLibdeflate fast6(6);
    struct TCase {
        const char* Name;
        TCompress Compress;
    };
    const TCase cases[] = {
        {"zlib 6, deflateInit2/deflateEnd per file",
         [](const TBytes& in, TBytes& out) {
             z_stream z = NewDeflate(6);
             DeflateWhole(z, in, out);
             deflateEnd(&z);
         }},
        {"zlib 6, one stream, deflateReset per file",
         [&reused](const TBytes& in, TBytes& out) {
             Check(deflateReset(&reused), "deflateReset");
             DeflateWhole(reused, in, out);
         }},
        {"libdeflate 6, one compressor", std::cref(fast6)},
        {"libdeflate 5, one compressor", std::cref(fast5)},
        {"libdeflate 4, one compressor", std::cref(fast4)},
    };
    std::printf("%-44s %9s %9s %12s %9s\n", "compressor", "seconds", "MB/s", "compressed",
                "vs zlib 6");
    // The compressors take turns pass by pass, so that a burst of load on the shared machine
    // does not fall on one of them only.
    std::vector<TResult> results;
    for (const auto& one : cases) {
        results.push_back({1e300, Verify(files, one.Compress)});
    }
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            results[i].Seconds = std::min(results[i].Seconds, Pass(files, cases[i].Compress));
        }
    }
    const std::uint64_t baseline = results.front().Compressed;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TResult& result = results[i];
        std::printf(
            "%-44s %9.3f %9.1f %12llu %+8.2f%%\n", cases[i].Name, result.Seconds,
            static_cast<double>(input) / 1e6 / result.Seconds,
            static_cast<unsigned long long>(result.Compressed),
            100.0 * (static_cast<double>(result.Compressed) / static_cast<double>(baseline) - 1));
    }
    deflateEnd(&reused);

    // The rest of the tree once, one stream per file fed in pieces (memory stays small).
    std::uint64_t largeInput = 0;
    double largeSeconds = 0;
    for (const auto& path : large) {
        largeInput += DeflateFile(path, largeSeconds);
    }
    // The packer's way for small files: one stream reset per file.
    const double smallSeconds = results[1].Seconds;
    if (!large.empty()) {
        std::printf(
            "%zu larger files, %.2f MiB: zlib 6 takes %.3f s once; the small files "
            "(one stream reset per file) are %.1f %% of the zlib 6 deflate time of the whole "
            "tree\n",
            large.size(), static_cast<double>(largeInput) / (1024 * 1024), largeSeconds,
            100.0 * smallSeconds / (smallSeconds + largeSeconds));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <folder> [runs]\n", argv[0]);
        return 2;
    }
    try {
        return Run(argv[1], argc == 3 ? std::max(1, std::atoi(argv[2])) : 3);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
