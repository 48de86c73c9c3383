#include "platform/linux/TesseractTextRecognizer.h"

#include "foundation/ProcessInfo.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillora::platform {

namespace {

constexpr const char* languageDataFile = "eng.traineddata";
// Engines kept per thread; more vocabularies than this start afresh.
constexpr size_t maximumEnginesPerThread = 4;

std::filesystem::path defaultDataFolder()
{
    if (const std::optional<std::string> prefix =
            foundation::ProcessInfo::current().environmentValue("TESSDATA_PREFIX");
        prefix && !prefix->empty()) {
        return *prefix;
    }
    const std::vector<std::filesystem::path> systemFolders{"/usr/share/tesseract-ocr/5/tessdata",
                                                           "/usr/share/tesseract-ocr/4.00/tessdata",
                                                           "/usr/share/tessdata", "/usr/local/share/tessdata"};
    std::error_code error;
    for (const std::filesystem::path& folder : systemFolders) {
        if (std::filesystem::is_regular_file(folder / languageDataFile, error)) {
            return folder;
        }
    }
    return systemFolders.front();
}

// The engine's user-words file, for the time it is initialised.
class UserWordsFile {
public:
    explicit UserWordsFile(const std::vector<std::string>& words)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillora-words-XXXXXX").string();
        const int descriptor = mkstemp(pattern.data());
        if (descriptor < 0) {
            throw TextRecognitionError("The custom words for text recognition could not be written.");
        }
        close(descriptor);
        path_ = pattern;
        std::ofstream out(path_, std::ios::trunc);
        for (const std::string& word : words) {
            if (word.find_first_of("\n\r") == std::string::npos && !word.empty()) {
                out << word << '\n';
            }
        }
        if (!out) {
            throw TextRecognitionError("The custom words for text recognition could not be written.");
        }
    }
    ~UserWordsFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    UserWordsFile(const UserWordsFile&) = delete;
    UserWordsFile& operator=(const UserWordsFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TesseractTextRecognizer::Engine startEngine(const std::filesystem::path& dataFolder,
                                            const TextRecognitionOptions& options)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(dataFolder / languageDataFile, error)) {
        throw TextRecognitionError(std::string("The English text recognition data (") + languageDataFile +
                                   ") was not found in " + dataFolder.string() + ".");
    }
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    std::optional<UserWordsFile> userWords;
    if (options.customWords && !options.customWords->empty()) {
        userWords.emplace(*options.customWords);
        names.emplace_back("user_words_file");
        values.push_back(userWords->path().string());
    }
    if (!options.usesLanguageCorrection) {
        for (const char* list : {"load_system_dawg", "load_freq_dawg"}) {
            names.emplace_back(list);
            values.emplace_back("0");
        }
    }
    TesseractTextRecognizer::Engine engine(new tesseract::TessBaseAPI());
    if (engine->Init(dataFolder.c_str(), "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        throw TextRecognitionError(std::string("The English text recognition data (") + languageDataFile + ") in " +
                                   dataFolder.string() + " could not be loaded.");
    }
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    return engine;
}

// Grey levels of the image laid over white, which is what Tesseract reads best.
std::vector<uint8_t> greyOverWhite(const RGBABitmap& image)
{
    std::vector<uint8_t> grey(static_cast<size_t>(image.width * image.height));
    for (size_t index = 0; index < grey.size(); ++index) {
        const uint8_t* pixel = image.bytes.data() + 4 * index;
        const unsigned luminance = (299U * pixel[0] + 587U * pixel[1] + 114U * pixel[2]) / 1000U;
        grey[index] = static_cast<uint8_t>(std::min(255U, luminance + (255U - pixel[3])));
    }
    return grey;
}

// Tesseract's OpenMP teams busy-wait for work; on a loaded desktop that turns a recognition
// of a second into minutes and takes cores from the user's applications. Recognitions run on
// worker threads of their own already, so each runs on its thread alone: no nested level of
// OpenMP is made active there. Found at run time, since only an OpenMP build of Tesseract has it.
void keepRecognitionOnThisThread()
{
    using SetMaximumActiveLevels = void (*)(int);
    static const auto setMaximumActiveLevels =
        reinterpret_cast<SetMaximumActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setMaximumActiveLevels != nullptr) {
        setMaximumActiveLevels(0);
    }
}

bool cancelRequested(void* token, int /*words*/)
{
    return static_cast<const foundation::CancellationToken*>(token)->isCancelled();
}

}  // namespace

void TesseractTextRecognizer::EngineDeleter::operator()(tesseract::TessBaseAPI* engine) const
{
    engine->End();
    delete engine;
}

TesseractTextRecognizer::TesseractTextRecognizer(std::optional<std::filesystem::path> dataFolder)
    : dataFolder_(dataFolder ? std::move(*dataFolder) : defaultDataFolder())
{
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

tesseract::TessBaseAPI& TesseractTextRecognizer::threadEngine(const TextRecognitionOptions& options)
{
    const std::thread::id thread = std::this_thread::get_id();
    std::string vocabulary = options.usesLanguageCorrection ? "1" : "0";
    for (const std::string& word : options.customWords.value_or(std::vector<std::string>{})) {
        vocabulary += '\n' + word;
    }
    {
        std::lock_guard lock(enginesMutex_);
        if (const auto found = engines_.find({thread, vocabulary}); found != engines_.end()) {
            return *found->second;
        }
    }
    // Started without the lock: initialising takes a while, and other threads use their own.
    Engine engine = startEngine(dataFolder_, options);
    std::lock_guard lock(enginesMutex_);
    const auto first = engines_.lower_bound({thread, std::string()});
    auto end = first;
    while (end != engines_.end() && end->first.first == thread) {
        ++end;
    }
    if (static_cast<size_t>(std::distance(first, end)) >= maximumEnginesPerThread) {
        engines_.erase(first, end);
    }
    return *engines_.emplace(std::pair{thread, std::move(vocabulary)}, std::move(engine)).first->second;
}

std::vector<RecognizedTextObservation> TesseractTextRecognizer::recognize(const RGBABitmap& image,
                                                                          const TextRecognitionOptions& options,
                                                                          foundation::CancellationToken cancellation)
{
    if (cancellation.isCancelled()) {
        throw foundation::CancellationError();
    }
    if (image.isEmpty() || image.bytes.size() != static_cast<size_t>(image.bytesPerRow() * image.height) ||
        image.width > INT32_MAX || image.height > INT32_MAX) {
        throw TextRecognitionError("The image to read has no valid pixels.");
    }
    tesseract::TessBaseAPI& engine = threadEngine(options);
    const std::vector<uint8_t> grey = greyOverWhite(image);
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    engine.SetImage(grey.data(), width, height, 1, width);
    engine.SetSourceResolution(96);

    keepRecognitionOnThisThread();
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelRequested;
    monitor.cancel_this = &cancellation;
    const int status = engine.Recognize(&monitor);
    if (cancellation.isCancelled()) {
        engine.Clear();
        throw foundation::CancellationError();
    }
    if (status != 0) {
        engine.Clear();
        throw TextRecognitionError("Text recognition could not read the image.");
    }

    std::vector<RecognizedTextObservation> observations;
    const double minimumHeight = options.minimumTextHeight * height;
    std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
    if (line) {
        do {
            if (line->Empty(tesseract::RIL_TEXTLINE)) {
                continue;
            }
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (!line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) ||
                bottom - top < minimumHeight) {
                continue;
            }
            const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text) {
                continue;
            }
            std::string reading(text.get());
            while (!reading.empty() && (reading.back() == '\n' || reading.back() == ' ')) {
                reading.pop_back();
            }
            const float confidence = std::clamp(line->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
            observations.push_back(
                {{{std::move(reading), confidence}},
                 {static_cast<double>(left) / width, 1.0 - static_cast<double>(bottom) / height,
                  static_cast<double>(right - left) / width, static_cast<double>(bottom - top) / height}});
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    engine.Clear();
    return observations;
}

}  // namespace quillora::platform
