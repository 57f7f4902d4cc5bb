// What a diagnostic costs per member: string members appended through the
// growing writer to a fresh record, against a floor that inserts the same
// bytes, escaped beforehand, in front of the closing brace with one memmove
// of the tail. The floor keeps the record's buffer layout and growth (512
// bytes, doubling, the text copied into a zero-filled block with the 'J'
// sentinel), so the two differ only in the writer's own work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/DiagnosticMembers.h"
#include "zuerr/ErrorRecord.h"

namespace {

std::string Escaped(const std::string& text)
{
    std::string escaped(zusdbg_EscapedLength(text.c_str()), '\0');
    zusdbg_Escape(escaped.data(), text.c_str());
    return escaped;
}

// ,"name":"value" (no comma for the first), escaped as the writer escapes.
std::vector<std::string> EscapedMembers(const std::vector<DiagnosticMember>& members)
{
    std::vector<std::string> escaped;
    escaped.reserve(members.size());
    for (const DiagnosticMember& m : members) {
        escaped.push_back((escaped.empty() ? "\"" : ",\"") + Escaped(m.name) + "\":\"" +
                          Escaped(m.value) + "\"");
    }
    return escaped;
}

// The floor's buffer: the record's layout, grown by the record's rule.
class FloorBuffer {
public:
    explicit FloorBuffer(std::size_t size = 512) { Resize(size); }
    FloorBuffer(const FloorBuffer&) = delete;
    FloorBuffer& operator=(const FloorBuffer&) = delete;
    ~FloorBuffer() { std::free(data_); }

    void Insert(const std::string& bytes)
    {
        const std::size_t n = bytes.size();
        if (length_ + n + 2 > capacity_) {
            std::size_t size = capacity_;
            while (length_ + n + 2 > size) size *= 2;
            Resize(size);
        }
        char* cursor = data_ + length_ - 1;
        std::memmove(cursor + n, cursor, 2);  // the closing brace and the NUL
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result): fills a gap before the NUL
        std::memcpy(cursor, bytes.data(), n);
        length_ += n;
    }

    const char* text() const { return data_; }

private:
    void Resize(std::size_t size)
    {
        char* block = static_cast<char*>(std::malloc(size));
        if (block == nullptr) std::abort();
        const char* text = data_ != nullptr ? data_ : "{}";
        length_ = std::strlen(text);
        std::memcpy(block, text, length_ + 1);
        std::memset(block + length_ + 1, 0, size - length_ - 2);
        block[size - 1] = 'J';
        std::free(data_);
        data_ = block;
        capacity_ = size;
    }

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
};

// The length of the finished text: braces and every member's bytes.
std::size_t TextLength(const std::vector<std::string>& escaped)
{
    std::size_t length = 2;
    for (const std::string& bytes : escaped) length += bytes.size();
    return length;
}

// Reserved: the buffer is made large enough at the start, so what is left is
// the writer's own work, without the growth of the buffer on the way.
void Append(benchmark::State& state, bool reserved)
{
    const std::vector<DiagnosticMember> members =
        DiagnosticMembers(static_cast<std::size_t>(state.range(0)));
    const std::size_t length = TextLength(EscapedMembers(members));
    for (auto _ : state) {
        zuerr_ErrorRecord record = zuerr_EmptyRecord();
        char* cursor = reserved ? zuerr_Reserve(&record, static_cast<uint32_t>(length))
                                : zuerr_SetJson(&record, nullptr);
        for (const DiagnosticMember& m : members) {
            cursor = zuerr_AppendString(&record, cursor, m.name.c_str(), m.value.c_str());
        }
        if (cursor == nullptr) {
            state.SkipWithError("append failed");
        }
        benchmark::DoNotOptimize(record.json);
        zuerr_Release(&record);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * members.size()));
}

void AppendFloor(benchmark::State& state, bool reserved)
{
    const std::vector<std::string> escaped =
        EscapedMembers(DiagnosticMembers(static_cast<std::size_t>(state.range(0))));
    const std::size_t size = reserved ? TextLength(escaped) + 2 : 512;
    for (auto _ : state) {
        FloorBuffer buffer(size);
        for (const std::string& bytes : escaped) {
            buffer.Insert(bytes);
        }
        benchmark::DoNotOptimize(buffer.text());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * escaped.size()));
}

// Grown: both start at 512 bytes and double; reserved: see Append.
void RegisterAll()
{
    const struct {
        const char* name;
        void (*run)(benchmark::State&, bool);
        bool reserved;
    } benchmarks[] = {
        {"BM_JsonAppend", Append, false},
        {"BM_JsonAppendFloor", AppendFloor, false},
        {"BM_JsonAppendReserved", Append, true},
        {"BM_JsonAppendReservedFloor", AppendFloor, true},
    };
    for (const auto& b : benchmarks) {
        benchmark::RegisterBenchmark(b.name, b.run, b.reserved)->Arg(100)->Arg(1000)->Arg(10000);
    }
}

// Both sides write the same text; a floor that wrote less would flatter the writer.
bool SameText()
{
    const std::vector<DiagnosticMember> members = DiagnosticMembers(50);
    zuerr_ErrorRecord record = zuerr_EmptyRecord();
    char* cursor = zuerr_SetJson(&record, nullptr);
    for (const DiagnosticMember& m : members) {
        cursor = zuerr_AppendString(&record, cursor, m.name.c_str(), m.value.c_str());
    }
    FloorBuffer buffer;
    for (const std::string& bytes : EscapedMembers(members)) {
        buffer.Insert(bytes);
    }
    const bool same = cursor != nullptr && std::strcmp(record.json, buffer.text()) == 0;
    zuerr_Release(&record);
    return same;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!SameText()) {
        std::fprintf(stderr, "the writer and the floor disagree\n");
        return 1;
    }
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
