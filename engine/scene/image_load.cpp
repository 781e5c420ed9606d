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

// The path as the log shows a jxpath: every unit below 256 as that byte,
// every other unit as '?'.
std::string path_text(const jxpath& path) {
    return std::string(path.ToString8u().AsStringView());
}

void emit_to_log(void*, bool error, const char* text) {
    if (error) {
        image_log_error("%s", text);
    } else {
        image_log_info("%s", text);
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
                const open_failure& failure, jximage_row_listener* listener) {
    image.Clear();
    const std::string text = path_text(path);
    image_codec_report report;
    report.path = text.c_str();
    report.verbose = verbose;
    report.emit = emit_to_log;

    jxlist<uint8> file;
    const jxsysfile_failure_watch watch;
    const int64 read = jxsysfile::ReadFile(path, file, 0, 0);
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
    open_failure failure;
};

// The readers, and what each does when its file cannot be read (intro,
// error line, whether it names the path, error line only when verbose, line
// of a read that fails after the open, result).
const reader_entry kReaders[] = {
    //  reader              decoder            when the file cannot be read
    {   image_reader::png,  image_decode_png,  {"loading png '%s' = ",
                                                "(loading png '%s'= open failed%s)\n", true, false,
                                                "(loading png '%s'= read failed%s)\n", -2}},
    {   image_reader::jpeg, image_decode_jpeg, {"loading jpg %s=",
                                                "jpeg open failed%s\n", false, true,
                                                "(loading jpg '%s'= read failed%s)\n", -1}},
    {   image_reader::tiff, image_decode_tiff, {"loading tif '%s'=",
                                                "(loading tif '%s' failed%s\n", true, false,
                                                "(loading tif '%s' read failed%s)\n", -1}},
    {   image_reader::tga,  image_decode_tga,  {nullptr,
                                                "loading tga '%s'= open failed%s\n", true, false,
                                                "loading tga '%s'= read failed%s\n", -1}},
    {   image_reader::bmp,  image_decode_bmp,  {nullptr,
                                                "(loading bmp '%s'= unable to open file%s)\n", true, false,
                                                "(loading bmp '%s'= read failed%s)\n", -2}},
};

// Runs a reader; none loads nothing (result 0).
int8 read_with(jximage& image, image_reader reader, const jxpath& path, bool flip, bool verbose,
               jximage_row_listener* listener) {
    for (const reader_entry& e : kReaders) {
        if (e.reader != reader) {
            continue;
        }
        if (reader == image_reader::bmp && verbose) {
            image_log_info("loading bmp '%s'=", path);
        }
        return run_reader(image, path, flip, verbose, e.decode, e.failure, listener);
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
