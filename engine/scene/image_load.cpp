// image_load.cpp: jximage_load and the jximage readers. Each reader reads the
// whole file through the file system and hands the bytes to its decoder,
// which writes straight into the image and reports on the "jximage" tag.
#include "jx/scene/image_load.h"

#include <string>

#include "jx/foundation/file_system.h"
#include "jx/scene/image_codecs_internal.h"
#include "jx/scene/image_log_internal.h"
#include "jx/scene/image_target_internal.h"

namespace jx {

namespace {

using decoder = int8 (*)(const uint8_t*, uint64_t, bool, image_codec_target&,
                         const image_codec_report&);

// Whether a file's first kSignatureBytes bytes show a file of the reader's
// kind, so that it is worth reading whole: a file that is none is handed to
// its decoder as those bytes alone, which it refuses as it would the whole.
using signature_test = bool (*)(const uint8* head);

// Bytes looked at first: the longest start any decoder refuses a file by
// (a TIFF header, 8 bytes, or 16 of a BigTIFF one).
constexpr uint64 kSignatureBytes = 16;

bool png_signature(const uint8* head) {
    return head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G';
}

bool jpeg_signature(const uint8* head) {
    return head[0] == 0xFF && head[1] == 0xD8;
}

bool tiff_signature(const uint8* head) {
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

bool bmp_signature(const uint8* head) {
    return head[0] == 'B' && head[1] == 'M';
}

// The path as the log shows a jxpath: every unit below 256 as that byte,
// every other unit as '?'.
std::string path_text(const jxpath& path) {
    return std::string(path.ToString8u().AsStringView());
}

// A reader's information line is logged once it is whole: its beginning
// ("loading jpg x.jpg=") waits for the end that the decoder adds when the
// picture is decoded ("(8192x4096x3) ok\n"), so that the line, and the time
// in front of it, tell when the picture was there, not when the decoding
// began. An error line, or the end of the reader, logs what waits first, as
// the beginning of its line, as before.
struct held_line {
    std::string text;

    void Flush() {
        if (!text.empty()) {
            image_log_info("%s", text.c_str());
            text.clear();
        }
    }
};

void emit_to_log(void* context, bool error, const char* text) {
    held_line& held = *static_cast<held_line*>(context);
    if (error) {
        held.Flush();
        image_log_error("%s", text);
        return;
    }
    held.text += text;
    if (held.text.back() == '\n') {
        held.Flush();
    }
}

// What a reader does when its file cannot be read: the intro line (when
// verbose), the error line, and the result code. The error lines end with
// the system's reason where it gave one (": Permission denied").
struct open_failure {
    const char* intro;  // verbose line before the open; %s is the path
    const char* error;  // the file cannot be opened: %s the path (when error_names_path), then %s the reason
    bool error_names_path;
    bool error_only_verbose;
    const char* read_error;  // opened, but a read failed (an I/O error midway): %s the path, %s the reason
    int8 result;
};

int8 run_reader(jximage& image, const jxpath& path, bool flip, bool verbose, decoder decode,
                signature_test signature, const open_failure& failure, jximage_row_listener* listener,
                held_line& held) {
    image.Clear();
    const std::string text = path_text(path);
    image_codec_report report;
    report.path = text.c_str();
    report.verbose = verbose;
    report.emit = emit_to_log;
    report.context = &held;

    jxlist<uint8> file;
    const jxsysfile_failure_watch watch;
    // TGA has no signature: its file is read whole.
    const int64 read = signature == nullptr
                           ? jxsysfile::ReadFile(path, file, 0, 0)
                           : jxsysfile::ReadFileWhen(path, file, kSignatureBytes,
                                                     [signature](const jxlist<uint8>& head) {
                                                         return signature(head.items);
                                                     });
    if (read == jxsysfile::kNoMemory) {
        report.Error("(not enough memory to read image '%s': %lld bytes)\n", report.path,
                     static_cast<long long>(jxsysfile::GetFileSize(path)));
        return failure.result;
    }
    if (read <= 0) {
        const std::string reason(watch.Suffix().AsStringView());
        if (failure.intro != nullptr) {
            report.Info(failure.intro, report.path);
        }
        if (read == jxsysfile::kShortRead) {
            report.Error(failure.read_error, report.path, reason.c_str());
        } else if (failure.error != nullptr && (verbose || !failure.error_only_verbose)) {
            if (failure.error_names_path) {
                report.Error(failure.error, report.path, reason.c_str());
            } else {
                report.Error(failure.error, reason.c_str());
            }
        }
        return failure.result;
    }
    jximage_codec_target target(image, listener);
    const int8 result = decode(file.Data(), file.Count(), flip, target, report);
    target.End(result == kImageDecodeOk);
    return result;
}

enum class image_reader { none, png, jpeg, tiff, tga, bmp };

struct reader_entry {
    image_reader reader;
    decoder decode;
    signature_test signature;
    open_failure failure;
};

// The readers, their signatures, and what each does when its file cannot be
// read (intro, error line, whether it names the path, error line only when
// verbose, line of a read that fails after the open, result).
const reader_entry kReaders[] = {
    //  reader              decoder            signature
    //      when the file cannot be read
    {   image_reader::png,  image_decode_png,  png_signature,
        {"loading png '%s' = ", "(loading png '%s'= open failed%s)\n", true, false,
         "(loading png '%s'= read failed%s)\n", -2}},
    {   image_reader::jpeg, image_decode_jpeg, jpeg_signature,
        {"loading jpg %s=", "jpeg open failed%s\n", false, true,
         "(loading jpg '%s'= read failed%s)\n", -1}},
    {   image_reader::tiff, image_decode_tiff, tiff_signature,
        {"loading tif '%s'=", "(loading tif '%s' failed%s\n", true, false,
         "(loading tif '%s' read failed%s)\n", -1}},
    {   image_reader::tga,  image_decode_tga,  nullptr,
        {nullptr, "loading tga '%s'= open failed%s\n", true, false,
         "loading tga '%s'= read failed%s\n", -1}},
    {   image_reader::bmp,  image_decode_bmp,  bmp_signature,
        {nullptr, "(loading bmp '%s'= unable to open file%s)\n", true, false,
         "(loading bmp '%s'= read failed%s)\n", -2}},
};

// Runs a reader; none loads nothing (result 0).
int8 read_with(jximage& image, image_reader reader, const jxpath& path, bool flip, bool verbose,
               jximage_row_listener* listener) {
    for (const reader_entry& e : kReaders) {
        if (e.reader != reader) {
            continue;
        }
        held_line held;
        if (reader == image_reader::bmp && verbose) {
            held.text = "loading bmp '" + path_text(path) + "'=";
        }
        const int8 result = run_reader(image, path, flip, verbose, e.decode, e.signature, e.failure, listener, held);
        held.Flush();  // a line the reader left open stays open, as it was
        return result;
    }
    return 0;
}

}  // namespace

int8 jximage::LoadBMP(const jxpath& path, bool flip, bool verbose) {
    return read_with(*this, image_reader::bmp, path, flip, verbose, nullptr);
}

int8 jximage::LoadJPEG(const jxpath& path, bool flip, bool verbose) {
    return read_with(*this, image_reader::jpeg, path, flip, verbose, nullptr);
}

int8 jximage::LoadPNG(const jxpath& path, bool flip, bool verbose) {
    return read_with(*this, image_reader::png, path, flip, verbose, nullptr);
}

int8 jximage::LoadTGA(const jxpath& path, bool flip, bool verbose) {
    return read_with(*this, image_reader::tga, path, flip, verbose, nullptr);
}

int8 jximage::LoadTIFF(const jxpath& path, bool flip, bool verbose) {
    return read_with(*this, image_reader::tiff, path, flip, verbose, nullptr);
}

namespace {

struct extension_entry {
    jxstring_view extension;  // lower case, without the '.'
    jxstring_view suffix;     // what probing appends
    image_reader reader;
};

// Extensions in probing order. "gif" is recognised and loads nothing;
// "tiff" comes last, so it never takes the place of a file found before.
const extension_entry kExtensions[] = {
    //  extension  suffix     reader
    {   "png",     ".png",    image_reader::png  },
    {   "jpg",     ".jpg",    image_reader::jpeg },
    {   "jpeg",    ".jpeg",   image_reader::jpeg },
    {   "tif",     ".tif",    image_reader::tiff },
    {   "tga",     ".tga",    image_reader::tga  },
    {   "gif",     ".gif",    image_reader::none },
    {   "bmp",     ".bmp",    image_reader::bmp  },
    {   "tiff",    ".tiff",   image_reader::tiff },
};

image_reader reader_for(const string8& extension) {
    for (const extension_entry& e : kExtensions) {
        if (extension == e.extension) {
            return e.reader;
        }
    }
    return image_reader::none;
}

}  // namespace

jximage jximage_load(const jxpath& path, bool flip, bool verbose, jximage_row_listener* listener) {
    jximage image;
    string8 extension = path.GetExtension();
    extension.ToLower();
    if (!extension.IsEmpty()) {
        if (jxsysfile::GetFileSize(path) <= 0) {
            image_log_error("(image '%s' not found)\n", path);
            return image;
        }
        read_with(image, reader_for(extension), path, flip, verbose, listener);
    } else {
        for (const extension_entry& e : kExtensions) {
            const jxpath candidate = path + e.suffix;
            if (jxsysfile::GetFileSize(candidate) > 0) {
                read_with(image, e.reader, candidate, flip, verbose, listener);
                break;
            }
        }
    }
    if (image.IsValid()) {
        image.name = path.ToString8();
    } else {
        image_log_error("(unable to load image '%s')\n", path);
    }
    return image;
}

}  // namespace jx
