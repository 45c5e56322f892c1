#include "app/guilog.h"

#include "app/window_stdout.h"
#include "platform/rotating_append.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The open batches on this thread, and what they have gathered.
thread_local int batchDepth = 0;
thread_local std::string gathered;

// Standard output first (never waiting for its reader), then the file in one unbuffered write;
// a file that the bytes would take past kGuilogFileLimit is first moved to kGuilogPreviousFile.
void writeBoth(const char* bytes, std::size_t length) {
    windowStdoutWrite(bytes, length);
    plat::rotating_append(kGuilogFile, kGuilogPreviousFile, kGuilogFileLimit, bytes, length);
}

void writeGathered() {
    if (gathered.empty()) return;
    writeBoth(gathered.data(), gathered.size());
    gathered.clear();
}

} // namespace

void guilog(const char* format, ...) {
    char message[kGuilogBufferSize];
    va_list args;
    va_start(args, format);
    // Bounded: a longer message is cut, never written past the buffer.
    const int formatted = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (formatted < 0) return;
    const std::size_t length = std::strlen(message);

    if (batchDepth == 0) {
        writeBoth(message, length);
        return;
    }
    gathered.append(message, length);
    if (gathered.size() >= kGuilogBatchBytes) writeGathered();
}

GuilogBatch::GuilogBatch() {
    ++batchDepth;
}

GuilogBatch::~GuilogBatch() {
    if (--batchDepth == 0) writeGathered();
}
