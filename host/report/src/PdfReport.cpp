#include "host/report/PdfReport.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cmath>
#include <new>
#include <numbers>
#include <string>

#include <automation/error.h>
#include <automation/strings.h>
#include <host/atomic_file.h>
#include <platform/environment_problem.h>

#include "host/utf8.h"

namespace host::report {

namespace {

// cairo and fontconfig keep their font caches to the end of the process; handing them back
// at exit keeps the leak checker of sanitizer builds quiet about them.
struct FontCachesReleasedAtExit {
    ~FontCachesReleasedAtExit() {
        cairo_debug_reset_static_data();
        FcFini();
    }
} fontCachesReleasedAtExit;

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

constexpr double kTwipsPerPoint = 20;
constexpr double kLineWidth = 10;  // half a point

// cairo stops drawing for good at the first malformed UTF-8 text: bad bytes become U+FFFD,
// control characters blanks.
// Whether the font draws the character (one UTF-8 sequence): a glyph other than the empty box.
bool fontDraws(cairo_scaled_font_t* font, std::string_view character) {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, character.data(),
                                         static_cast<int>(character.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
        return true;  // drawn as cairo draws it
    }
    const bool drawn = count > 0 && glyphs[0].index != 0;
    cairo_glyph_free(glyphs);
    return drawn;
}

// The text as the font draws it: a control character as a blank, a character the font has no
// glyph for by its code point ("<U+0668>"), so the paper shows what was written and no empty
// box. Measuring and drawing both go through here.
std::string drawableText(std::string_view text, cairo_scaled_font_t* font) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character c = readUtf8(text, i);
        if (!c.valid) {
            out += "\xEF\xBF\xBD";
        } else if (c.code < 0x20 || c.code == 0x7F) {
            out += ' ';
        } else if (c.code >= 0x80 && !fontDraws(font, text.substr(i, c.length))) {
            out += automation::codePointText(c.code);
        } else {
            out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

// The faces the system names, by the installed faces whose widths match theirs, so that
// texts aligned with blanks line up as the system laid them out. Measuring and drawing both
// go through here.
const char* installedFace(const std::string& family) {
    static const struct {
        const char* name;
        const char* face;
    } faces[] = {
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"},
        {"microsoft sans serif", "Liberation Sans"},
        {"sans-serif", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"ms serif", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
        // The symbols of the symbol font are drawn as the Unicode symbols they stand for.
        {"wingdings", "DejaVu Sans"},
    };
    const std::string lower = automation::LCase(family);
    if (lower.empty()) {
        return "Liberation Sans";
    }
    for (const auto& entry : faces) {
        if (lower == entry.name) {
            return entry.face;
        }
    }
    return family.c_str();
}

// The PDF is made in memory and saved whole by the system's one rule for saves when the
// report closes, so a failed or abandoned report never replaces an earlier file.
// A PDF that could not be made: a shortage of memory is told as one, not as a file that
// cannot be opened.
[[noreturn]] void raisePdfError(const std::string& what, cairo_status_t status) {
    if (status == CAIRO_STATUS_NO_MEMORY) {
        automation::raise(automation::err::kOutOfMemory, "Report",
                          what + ": " + platform::resourceErrorText(ENOMEM));
    }
    automation::raise(automation::err::kPathFileAccessError, "Report",
                      what + ": " + cairo_status_to_string(status));
}

class CairoPdfSurface : public ReportSurface {
  public:
    CairoPdfSurface(const std::filesystem::path& file, const PageSetup& page,
                    platform::AtomicSaveOptions save)
        : file_(file),
          save_(std::move(save)),
          surface_(cairo_pdf_surface_create_for_stream(&CairoPdfSurface::append, &content_,
                                                       page.width / kTwipsPerPoint,
                                                       page.height / kTwipsPerPoint)) {
        if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) {
            raisePdfError("Cannot create the PDF file " + file.string(),
                          cairo_surface_status(surface_.get()));
        }
        cairo_.reset(cairo_create(surface_.get()));
        cairo_scale(cairo_.get(), 1 / kTwipsPerPoint, 1 / kTwipsPerPoint);
        cairo_set_line_width(cairo_.get(), kLineWidth);
        cairo_set_source_rgb(cairo_.get(), 0, 0, 0);
        // Unhinted metrics, so widths scale exactly with the font size.
        std::unique_ptr<cairo_font_options_t, void (*)(cairo_font_options_t*)> options(
            cairo_font_options_create(), cairo_font_options_destroy);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        cairo_set_font_options(cairo_.get(), options.get());
    }

    double textWidth(std::string_view text, const TextFont& font) override {
        selectFont(font);
        cairo_text_extents_t extents;
        cairo_text_extents(cr(), drawableText(text, cairo_get_scaled_font(cr())).c_str(), &extents);
        return extents.x_advance;
    }

    std::string shownText(std::string_view text, const TextFont& font) override {
        selectFont(font);
        return drawableText(text, cairo_get_scaled_font(cr()));
    }

    FontMetrics fontMetrics(const TextFont& font) override {
        selectFont(font);
        cairo_font_extents_t extents;
        cairo_font_extents(cr(), &extents);
        return {extents.ascent, extents.height};
    }

    void startPage(std::int32_t number) override {
        if (number > 1) {
            cairo_show_page(cr());
        }
    }

    void drawLine(double x1, double y1, double x2, double y2) override {
        cairo_move_to(cr(), x1, y1);
        cairo_line_to(cr(), x2, y2);
        cairo_stroke(cr());
    }

    void drawBox(double x1, double y1, double x2, double y2,
                 std::optional<std::uint32_t> fill) override {
        cairo_t* cr = this->cr();
        cairo_rectangle(cr, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1),
                        std::abs(y2 - y1));
        if (fill) {
            cairo_set_source_rgb(cr, (*fill & 0xFF) / 255.0, ((*fill >> 8) & 0xFF) / 255.0,
                                 ((*fill >> 16) & 0xFF) / 255.0);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
        }
        cairo_stroke(cr);
    }

    void drawText(std::string_view text, double x, double y, const TextFont& font,
                  double angleDegrees) override {
        cairo_t* cr = this->cr();
        selectFont(font);
        cairo_font_extents_t extents;
        cairo_font_extents(cr, &extents);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, -angleDegrees * std::numbers::pi / 180.0);
        cairo_move_to(cr, 0, extents.ascent);
        cairo_show_text(cr, drawableText(text, cairo_get_scaled_font(cr)).c_str());
        cairo_restore(cr);
    }

    void close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        const cairo_status_t drawing = cairo_status(cairo_.get());
        cairo_.reset();
        cairo_surface_finish(surface_.get());
        const cairo_status_t status =
            drawing != CAIRO_STATUS_SUCCESS ? drawing : cairo_surface_status(surface_.get());
        surface_.reset();
        if (status != CAIRO_STATUS_SUCCESS) {
            raisePdfError("Cannot write the PDF file " + file_.string(), status);
        }
        const std::string content = std::move(content_);
        saved_ = host::writeFile(file_, content, save_);
    }

    const platform::SaveResult& saved() const { return saved_; }

  private:
    static cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
        try {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        } catch (const std::bad_alloc&) {
            return CAIRO_STATUS_NO_MEMORY;
        }
    }

    // Everything drawn or measured after Close() is refused.
    cairo_t* cr() {
        if (!cairo_) {
            automation::raise(automation::err::kInvalidProcedureCall, "Report",
                              "The PDF report " + file_.string() + " is closed");
        }
        return cairo_.get();
    }

    void selectFont(const TextFont& font) {
        cairo_select_font_face(cr(), installedFace(font.family),
                               font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr(), font.size * kTwipsPerPoint);
    }

    std::filesystem::path file_;
    platform::AtomicSaveOptions save_;
    platform::SaveResult saved_;
    std::string content_;  // before surface_, which writes into it until destroyed
    std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> surface_;
    std::unique_ptr<cairo_t, CairoDeleter> cairo_;
    bool closed_ = false;
};

}  // namespace

PdfReport::PdfReport(const std::filesystem::path& file, LanguageService& language,
                     ReportSettings settings, platform::AtomicSaveOptions save)
    : ReportEngine(std::make_unique<CairoPdfSurface>(file, settings.page, std::move(save)),
                   language, settings) {}

// A report destroyed without Close() saves nothing.
PdfReport::~PdfReport() = default;

void PdfReport::Close() {
    static_cast<CairoPdfSurface&>(surface()).close();
}

const std::filesystem::path& PdfReport::SavedTo() const {
    return static_cast<const CairoPdfSurface&>(surface()).saved().savedTo;
}

const std::vector<std::string>& PdfReport::NotKept() const {
    return static_cast<const CairoPdfSurface&>(surface()).saved().notKept;
}

}  // namespace host::report
