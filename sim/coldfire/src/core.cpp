#include "sim/coldfire/core.h"

#include <sys/prctl.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "cpu/coldfire/disassembler.h"

namespace varnok::sim::coldfire {

namespace {

// Where the condition-code read runs: a page no part maps. MOVE.W CCR,D0, then a HALT whose
// exception (or privilege violation, in user mode) stops the engine. No engine exit lies in
// it: the engine translates again whatever holds an exit after every run, so the read keeps
// one translation for the core's whole life.
constexpr std::uint32_t kScratchPage = 0xF0000000u;
constexpr std::uint8_t kScratchCode[4] = {0x42, 0xC0, 0x4A, 0xC8};
// An exit no code reaches, so the engine's list of exits is never empty.
constexpr std::uint32_t kIdleExit = kScratchPage + 0x800;

// A ColdFire instruction is at most three words: the exits after the instruction a step runs.
constexpr std::uint32_t kStepExitOffsets[] = {2, 4, 6, 8, 10};

// Breakpoints matching at most this many instruction addresses become engine exits; a wider
// mask is watched by a code hook instead.
constexpr std::uint64_t kMaxExitAddresses = 1u << 16;

// Unicorn's (QEMU's) exception numbers: 2..255 are the vector numbers themselves.
constexpr unsigned kExcpTrap0 = 32, kExcpTrap15 = 47, kExcpRte = 0x100, kExcpHaltInsn = 0x101;
constexpr unsigned kVectorAccessError = 2, kVectorIllegal = 4;

int unicorn_model(CpuModel m) {
    switch (m) {
    case CpuModel::isa_c: return UC_CPU_M68K_ANY;
    case CpuModel::v2_isa_a_plus: return UC_CPU_M68K_M5208;
    case CpuModel::v4_isa_b: return UC_CPU_M68K_CFV4E;
    }
    return UC_CPU_M68K_ANY;
}

void check(uc_err e, const char* what) {
    if (e != UC_ERR_OK)
        throw std::runtime_error(std::string("ColdFire core: ") + what + ": " + uc_strerror(e));
}

int dreg(unsigned n) { return UC_M68K_REG_D0 + static_cast<int>(n & 7); }
int areg(unsigned n) { return UC_M68K_REG_A0 + static_cast<int>(n & 7); }

std::uint32_t be32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

} // namespace

struct ColdFireCore::Hooks {
    explicit Hooks(ColdFireCore& c) : core(c) {}
    ColdFireCore& core;

    std::optional<StopReason> stop;
    std::optional<unsigned> exception; // vector to take once the run stopped
    std::uint32_t exception_pc = 0;
    bool rte = false;                  // an RTE to carry out
    bool scratch = false;              // running the condition-code read
    std::optional<std::uint32_t> ignore_breakpoint_at;
    // The budget is counted by blocks, exactly (each block's instructions are decoded once),
    // and a run ends before the first block that starts with the budget spent.
    bool running = false;
    bool free = false;            // a free run: blocks are counted, instructions not
    std::uint64_t blocks = 0, block_budget = 0;
    bool budget_spent = false;
    bool reached_changed_code = false; // stopped before a block over code that waits (see flush_code)
    // Where the waiting ranges end (0: none, as almost always): every block pays for this
    // test, so it is all the hook does inline.
    std::uint64_t waiting_hi = 0;
    std::uint64_t budget = 0;
    std::uint64_t spent = 0;
    std::uint32_t block_start = 0, block_size = 0, block_count = 0; // the last block counted
    std::uint64_t noted_page = ~std::uint64_t{0}; // a page note_code has marked

    // A CPU write to an array: undone once it has landed, then handed to the owner.
    struct ArrayWrite {
        std::uint32_t address = 0;
        unsigned size = 0;
        std::uint32_t value = 0;
        std::array<std::uint8_t, 4> old{};
    };
    std::optional<ArrayWrite> pending_write;
    struct ArrayRegion {
        std::uint32_t base;
        std::span<std::uint8_t> host;
    };
    std::vector<ArrayRegion> arrays;
    struct IoTag {
        Hooks* hooks;
        std::uint32_t base;
        std::uint32_t size;
    };
    std::vector<std::unique_ptr<IoTag>> io_tags;

    std::uint8_t* array_byte(std::uint32_t address) {
        for (auto& r : arrays) {
            if (address >= r.base && address - r.base < r.host.size())
                return &r.host[address - r.base];
        }
        return nullptr;
    }

    void settle_array_write() {
        if (!pending_write)
            return;
        const ArrayWrite w = *pending_write;
        pending_write.reset();
        for (unsigned i = 0; i < w.size && i < 4; ++i) {
            if (std::uint8_t* b = array_byte(w.address + i))
                *b = w.old[i];
        }
        core.bus_.array_write(w.address, w.size, w.value);
    }

    void fault_here(uc_engine* uc) {
        std::uint32_t pc = 0;
        uc_reg_read(uc, UC_M68K_REG_PC, &pc);
        exception = kVectorAccessError;
        exception_pc = pc;
        uc_emu_stop(uc);
    }

    static void on_interrupt(uc_engine* uc, std::uint32_t intno, void* user) {
        auto* h = static_cast<Hooks*>(user);
        if (h->scratch) {
            uc_emu_stop(uc); // the condition-code read is done
            return;
        }
        std::uint32_t pc = 0;
        uc_reg_read(uc, UC_M68K_REG_PC, &pc);
        if (intno == kExcpHaltInsn) {
            // The PC is already past the HALT, as the debug interface reports it.
            if (h->core.bus_.halt_allowed()) {
                h->stop = StopReason::halted;
            } else {
                h->exception = kVectorIllegal;
                h->exception_pc = pc - 2;
            }
        } else if (intno == kExcpRte) {
            h->rte = true;
        } else {
            h->exception = intno & 0xFF;
            // A TRAP returns to the instruction after it; faults return to the faulting one.
            h->exception_pc = (intno >= kExcpTrap0 && intno <= kExcpTrap15) ? pc + 2 : pc;
        }
        uc_emu_stop(uc);
    }

    // The engine keeps the condition codes of a block's instructions in a lazy form that it
    // settles only where the block ends (at a branch, an exception or an exit). A stop at the
    // start of a block keeps them whole; a stop inside one (the engine's own instruction
    // count, a code hook) resumes with wrong flags. So budgets end at block starts, steps and
    // breakpoints at exits.
    static void on_block(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* user) {
        auto* h = static_cast<Hooks*>(user);
        if (h->scratch)
            return;
        // Marks are never taken back, and most blocks lie in the page the one before did: the
        // hook runs for every block, so that case costs one comparison.
        const std::uint64_t page = address >> 12;
        if (page != h->noted_page || (address + size - 1) >> 12 != page) {
            h->core.note_code(address, size);
            h->noted_page = page;
        }
        if (!h->running)
            return;
        // Before the budget: a block the engine has just translated from the changed bytes
        // must not outlive the run, or code written back later would run as it was here.
        if (address < h->waiting_hi && h->core.reaches_waiting_code(address, size)) {
            h->reached_changed_code = true;
            uc_emu_stop(uc);
            return;
        }
        if (h->free) {
            // Blocks only: what each holds is never decoded.
            if (h->blocks >= h->block_budget) {
                h->budget_spent = true;
                uc_emu_stop(uc);
                return;
            }
            ++h->blocks;
            return;
        }
        if (h->spent >= h->budget) {
            h->budget_spent = true;
            uc_emu_stop(uc);
            return;
        }
        h->block_start = static_cast<std::uint32_t>(address);
        h->block_size = size;
        h->block_count = h->core.block_instructions(h->block_start, size);
        h->spent += h->block_count;
    }

    static void on_code(uc_engine* uc, std::uint64_t address, std::uint32_t, void* user) {
        auto* h = static_cast<Hooks*>(user);
        if (h->scratch)
            return;
        const auto pc = static_cast<std::uint32_t>(address);
        if (h->ignore_breakpoint_at && *h->ignore_breakpoint_at == pc)
            return;
        for (const auto& b : h->core.breakpoints_) {
            if (((pc ^ b.address) & ~b.mask) == 0) {
                h->stop = StopReason::breakpoint;
                uc_emu_stop(uc);
                return;
            }
        }
    }

    static void on_array_write(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value,
                               void* user) {
        auto* h = static_cast<Hooks*>(user);
        h->settle_array_write();
        ArrayWrite w;
        w.address = static_cast<std::uint32_t>(address);
        w.size = static_cast<unsigned>(std::clamp(size, 1, 4));
        w.value = static_cast<std::uint32_t>(value);
        for (unsigned i = 0; i < w.size; ++i) {
            const std::uint8_t* b = h->array_byte(w.address + i);
            w.old[i] = b ? *b : 0xFF;
        }
        // The write lands in the host bytes; the next access to the array, any peripheral
        // access or the end of the run undoes it and hands it to the owner. Stopping the
        // engine here instead would leave the PC on the write, which would then run again.
        h->pending_write = w;
    }

    static void on_array_read(uc_engine*, uc_mem_type, std::uint64_t, int, std::int64_t, void* user) {
        static_cast<Hooks*>(user)->settle_array_write();
    }

    static bool on_unmapped(uc_engine* uc, uc_mem_type, std::uint64_t, int, std::int64_t, void* user) {
        auto* h = static_cast<Hooks*>(user);
        if (!h->scratch)
            h->fault_here(uc);
        return false;
    }

    static std::uint64_t on_io_read(uc_engine* uc, std::uint64_t offset, unsigned size, void* user) {
        auto* tag = static_cast<IoTag*>(user);
        Hooks* h = tag->hooks;
        h->settle_array_write();
        std::uint32_t value = 0;
        if (!h->core.bus_.io_read(tag->base + static_cast<std::uint32_t>(offset), size, value))
            h->fault_here(uc);
        return value;
    }

    static void on_io_write(uc_engine* uc, std::uint64_t offset, unsigned size, std::uint64_t value, void* user) {
        auto* tag = static_cast<IoTag*>(user);
        Hooks* h = tag->hooks;
        h->settle_array_write();
        if (!h->core.bus_.io_write(tag->base + static_cast<std::uint32_t>(offset), size,
                                   static_cast<std::uint32_t>(value)))
            h->fault_here(uc);
    }

    // Long words written into one block of peripherals reach the bus as the engine would hand
    // them over (a call each, in address order), without its look-up of the block for every
    // write: a blank part's connect stacks thousands of exception frames through them. Gives
    // how many bytes went so; the rest (all of anything else, or what follows a write that
    // moved the memory map) goes through the engine.
    std::size_t write_io_long_words(uc_engine* uc, std::uint32_t address, std::span<const std::uint8_t> bytes) {
        if (bytes.empty() || bytes.size() % 4 != 0)
            return 0;
        for (const auto& t : io_tags) {
            const std::uint64_t offset = std::uint64_t{address} - t->base;
            if (address < t->base || offset + bytes.size() > t->size || offset % 4 != 0)
                continue;
            IoTag* tag = t.get();
            const std::uint64_t map = core.map_changes_;
            std::size_t done = 0;
            while (done < bytes.size() && core.map_changes_ == map) {
                on_io_write(uc, offset + done, 4, be32(bytes.data() + done), tag);
                done += 4;
            }
            return done;
        }
        return 0;
    }
};

namespace {

// The engine builds its m68k instruction decoder once per process, from the CPU model of the
// first engine it sets up: a V2 core made first would leave every later V4 core without its
// ISA_B instructions. So the first engine of the process is one of the model that knows every
// instruction: a core of that model is that engine itself, any other sets up one of its own
// first (and closes it).
std::once_flag decoder_once;

void prime_instruction_decoder() {
    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc) != UC_ERR_OK)
        return;
    // The first mapping sets the engine up, its CPU and with it the decoder: nothing need run.
    (void)(uc_ctl_set_cpu_model(uc, UC_CPU_M68K_ANY) == UC_ERR_OK && uc_mem_map(uc, 0, 0x1000, UC_PROT_ALL) == UC_ERR_OK);
    uc_close(uc);
}

// The engine reserves its code buffer for huge pages and writes its prologue there as it sets
// up: that first huge page, zeroed whole (2 MB), costs more than a short session's code ever
// fills. Set up while the process has huge pages off, the buffer fills page by page; the
// process's own setting comes back afterwards.
class WithoutHugePages {
public:
    WithoutHugePages()
        : turned_off_(::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 0 && ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0) {}
    ~WithoutHugePages() {
        if (turned_off_)
            ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    }
    WithoutHugePages(const WithoutHugePages&) = delete;
    WithoutHugePages& operator=(const WithoutHugePages&) = delete;

private:
    bool turned_off_;
};

} // namespace

ColdFireCore::ColdFireCore(CpuModel model, CoreBus& bus) : bus_(bus), hooks_(std::make_unique<Hooks>(*this)) {
    check(uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc_), "open");
    check(uc_ctl_set_cpu_model(uc_, unicorn_model(model)), "cpu model");
    // The first mapping sets the engine up (and with it the decoder, for the first engine).
    const auto map_scratch = [this] {
        check(uc_mem_map(uc_, kScratchPage, 0x1000, UC_PROT_READ | UC_PROT_EXEC), "scratch page");
    };
    {
        const WithoutHugePages setting_up;
        bool scratch_mapped = false;
        std::call_once(decoder_once, [&] {
            if (unicorn_model(model) == UC_CPU_M68K_ANY) {
                map_scratch();
                scratch_mapped = true;
            } else {
                prime_instruction_decoder();
            }
        });
        if (!scratch_mapped)
            map_scratch();
    }
    check(uc_mem_write(uc_, kScratchPage, kScratchCode, sizeof kScratchCode), "scratch code");
    check(uc_ctl_exits_enable(uc_), "exits");
    set_exits(std::nullopt);
    uc_hook h = 0;
    check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::on_interrupt), hooks_.get(),
                      std::uint64_t{1}, std::uint64_t{0}),
          "interrupt hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&Hooks::on_unmapped), hooks_.get(),
                      std::uint64_t{1}, std::uint64_t{0}),
          "unmapped hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Hooks::on_block), hooks_.get(),
                      std::uint64_t{1}, std::uint64_t{0}),
          "block hook");
    set_sr(0x2700);
}

ColdFireCore::~ColdFireCore() {
    if (uc_)
        uc_close(uc_);
}

void ColdFireCore::map_ram(std::uint32_t base, std::span<std::uint8_t> host) {
    ++map_changes_;
    check(uc_mem_map_ptr(uc_, base, host.size(), UC_PROT_ALL, host.data()), "map RAM");
    host_regions_.push_back({base, host, true});
}

void ColdFireCore::map_array(std::uint32_t base, std::span<std::uint8_t> host) {
    ++map_changes_;
    check(uc_mem_map_ptr(uc_, base, host.size(), UC_PROT_ALL, host.data()), "map array");
    hooks_->arrays.push_back({base, host});
    host_regions_.push_back({base, host, false});
    uc_hook h = 0;
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Hooks::on_array_write), hooks_.get(),
                      std::uint64_t{base}, std::uint64_t{base} + host.size() - 1),
          "array write hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_READ, reinterpret_cast<void*>(&Hooks::on_array_read), hooks_.get(),
                      std::uint64_t{base}, std::uint64_t{base} + host.size() - 1),
          "array read hook");
}

void ColdFireCore::map_io(std::uint32_t base, std::uint32_t size) {
    ++map_changes_;
    hooks_->io_tags.push_back(std::make_unique<Hooks::IoTag>(Hooks::IoTag{hooks_.get(), base, size}));
    void* tag = hooks_->io_tags.back().get();
    check(uc_mmio_map(uc_, base, size, &Hooks::on_io_read, tag, &Hooks::on_io_write, tag), "map peripherals");
}

void ColdFireCore::unmap(std::uint32_t base, std::uint32_t size) {
    ++map_changes_;
    check(uc_mem_unmap(uc_, base, size), "unmap");
    std::erase_if(host_regions_, [&](const auto& r) { return r.base == base; });
    // Peripherals moved again and again (MBAR) would otherwise leave a tag behind each time.
    std::erase_if(hooks_->io_tags, [&](const auto& t) { return t->base == base; });
    auto& arrays = hooks_->arrays;
    arrays.erase(std::remove_if(arrays.begin(), arrays.end(), [&](const auto& r) { return r.base == base; }),
                 arrays.end());
}

void ColdFireCore::note_code(std::uint64_t address, std::uint32_t size) {
    const std::uint64_t last = std::min<std::uint64_t>(address + std::max<std::uint32_t>(size, 1) - 1, 0xFFFFFFFFu);
    for (std::uint64_t page = address >> 12; page <= last >> 12; ++page)
        code_pages_[page / 64] |= std::uint64_t{1} << (page % 64);
}

bool ColdFireCore::holds_code(std::uint64_t lo, std::uint64_t hi) const {
    for (std::uint64_t page = lo >> 12; page <= (hi - 1) >> 12 && page < (std::uint64_t{1} << 20); ++page) {
        if (code_pages_[page / 64] & (std::uint64_t{1} << (page % 64)))
            return true;
    }
    return false;
}

void ColdFireCore::code_changed(std::uint32_t address, std::uint32_t size, std::span<const std::uint8_t> before) {
    if (size == 0)
        return;
    const std::uint64_t lo = address, hi = std::uint64_t{address} + size;
    if (!holds_code(lo, hi))
        return;
    // Bytes as they were kept only for small ranges: a download's megabytes are not worth it.
    constexpr std::uint64_t kLargestKept = 64 * 1024;
    DirtyCode change{lo, hi, {}};
    if (before.size() == size && size <= kLargestKept)
        change.before.emplace(before.begin(), before.end());
    // Kept as separate ranges: one range over the gap between two memories would be removed
    // page by page across the whole gap.
    const auto touches = [&](const DirtyCode& r) { return lo <= r.hi && hi >= r.lo; };
    const auto first = std::find_if(dirty_code_.begin(), dirty_code_.end(), touches);
    if (first != dirty_code_.end()) {
        DirtyCode& r = *first;
        const std::uint64_t new_lo = std::min(r.lo, lo), new_hi = std::max(r.hi, hi);
        // The range's own bytes are what its translations came from; the change adds the
        // bytes it wrote over. A change that reaches a second range leaves the union unknown.
        const bool one = std::count_if(dirty_code_.begin(), dirty_code_.end(), touches) == 1;
        if (one && r.before && change.before && new_hi - new_lo <= kLargestKept) {
            std::vector<std::uint8_t> merged(new_hi - new_lo);
            std::copy(change.before->begin(), change.before->end(), merged.begin() + (lo - new_lo));
            std::copy(r.before->begin(), r.before->end(), merged.begin() + (r.lo - new_lo));
            r.before = std::move(merged);
        } else {
            r.before.reset();
        }
        r.lo = new_lo;
        r.hi = new_hi;
        r.differs.reset();
        return;
    }
    dirty_code_.push_back(std::move(change));
    if (dirty_code_.size() <= 16)
        return;
    // Too many: the two nearest become one (the removal goes page by page, so a gap between
    // them costs time, never correctness).
    std::sort(dirty_code_.begin(), dirty_code_.end(), [](const auto& a, const auto& b) { return a.lo < b.lo; });
    auto gap = [&](std::size_t i) {
        const DirtyCode& a = dirty_code_[i];
        const DirtyCode& b = dirty_code_[i + 1];
        return b.lo > a.hi ? b.lo - a.hi : 0;
    };
    std::size_t nearest = 0;
    for (std::size_t i = 1; i + 1 < dirty_code_.size(); ++i) {
        if (gap(i) < gap(nearest))
            nearest = i;
    }
    dirty_code_[nearest].hi = std::max(dirty_code_[nearest].hi, dirty_code_[nearest + 1].hi);
    dirty_code_[nearest].before.reset();
    dirty_code_.erase(dirty_code_.begin() + static_cast<std::ptrdiff_t>(nearest) + 1);
}

void ColdFireCore::flush_code(bool wait) {
    waiting_code_.clear();
    hooks_->waiting_hi = 0;
    if (dirty_code_.empty())
        return;
    bool removed = false;
    std::vector<std::uint8_t>& now = code_now_;
    std::size_t kept = 0; // the waiting ranges, moved to the front
    for (DirtyCode& r : dirty_code_) {
        // The bytes that differ from what the translations came from: all of them where the
        // old bytes are not known (or the range cannot be read).
        std::pair<std::uint64_t, std::uint64_t> changed{r.lo, r.hi};
        if (wait && r.differs) {
            changed = *r.differs; // found at an earlier run, and not written to since
        } else if (r.before) {
            now.resize(r.hi - r.lo);
            if (!read_memory(static_cast<std::uint32_t>(r.lo), now)) {
                // Not mapped now (SRAM moved away): no block runs there, and the translations
                // of its bytes are there again if it comes back to this place.
                if (wait)
                    r.differs = changed;
            } else {
                // Written back as it was (a programmer's RAM test over its own routine): the
                // translations still match the bytes.
                const auto first = std::mismatch(now.begin(), now.end(), r.before->begin());
                if (first.first == now.end())
                    continue;
                // Only blocks over the bytes that differ are stale: data next to a routine
                // (what it stores there, what is written over it) leaves its code as it was.
                const auto last = std::mismatch(now.rbegin(), now.rend(), r.before->rbegin());
                changed = {r.lo + static_cast<std::uint64_t>(first.first - now.begin()),
                           r.hi - static_cast<std::uint64_t>(last.first - now.rbegin())};
                // Changed, but the run may never reach it before it is written back (a
                // programmer's routine and the algorithm it loads take turns in one place
                // of its RAM): the translations stay until a block reaches the bytes.
                if (wait)
                    r.differs = changed;
            }
        }
        if (wait && r.differs) {
            waiting_code_.push_back(*r.differs);
            hooks_->waiting_hi = std::max(hooks_->waiting_hi, r.differs->second);
            if (&r != &dirty_code_[kept])
                dirty_code_[kept] = std::move(r);
            ++kept;
            continue;
        }
        remove_translations(changed.first, changed.second);
        removed = true;
        ++code_ranges_dropped_;
    }
    dirty_code_.resize(kept);
    if (removed && block_counts_used_) {
        block_counts_.fill({});
        block_counts_used_ = false;
    }
}

bool ColdFireCore::reaches_waiting_code(std::uint64_t address, std::uint32_t size) const {
    // A block of unknown size may reach as far as the end of its page.
    const std::uint64_t end = size != 0 ? address + size : (address | 0xFFF) + 1;
    return std::any_of(waiting_code_.begin(), waiting_code_.end(),
                       [&](const auto& r) { return address < r.second && end > r.first; });
}

void ColdFireCore::remove_translations(std::uint64_t lo, std::uint64_t hi) {
    // The engine finds its storage from the range's first address and drops the whole range
    // when that address is not mapped: one call per 4 KB page, so a range that starts in a
    // gap (an exit just above the start of RAM) still reaches the code after it.
    while (lo < hi) {
        const std::uint64_t next = std::min(hi, (lo & ~std::uint64_t{0xFFF}) + 0x1000);
        uc_ctl_remove_cache(uc_, lo, next);
        lo = next;
    }
}

// ---- instruction counts -------------------------------------------------------------------

namespace {

// The engine's memory as the disassembler reads it (only code the engine has just fetched).
class EngineCode final : public varnok::coldfire::CodeMemory {
public:
    explicit EngineCode(uc_struct* uc) : uc_(uc) {}
    std::uint32_t read_code_word(std::uint32_t address) override {
        std::uint8_t b[2];
        if (uc_mem_read(uc_, address, b, sizeof b) != UC_ERR_OK)
            return varnok::coldfire::kBusError;
        return static_cast<std::uint32_t>(b[0]) << 8 | b[1];
    }

private:
    uc_struct* uc_;
};

} // namespace

std::uint32_t ColdFireCore::instructions_between(std::uint32_t from, std::uint32_t to) {
    EngineCode code(uc_);
    varnok::coldfire::CfDisassembler decoder(code);
    std::string line;
    std::uint32_t n = 0;
    for (std::uint32_t at = from; at < to; ++n) {
        const std::uint32_t before = at;
        decoder.disassemble(at, line);
        if (at <= before)
            at = before + 2;
    }
    return n;
}

std::uint32_t ColdFireCore::block_instructions(std::uint32_t address, std::uint32_t size) {
    auto& slot = block_counts_[(address >> 1) % block_counts_.size()];
    if (slot.size == 0 || slot.address != address || slot.size != size) {
        slot.address = address;
        slot.size = size;
        slot.count = instructions_between(address, address + size);
        block_counts_used_ = true;
        if (size == 0)
            return 0;
    }
    return slot.count;
}

// ---- breakpoints and exits ----------------------------------------------------------------

void ColdFireCore::set_breakpoints(std::vector<PcBreakpoint> breakpoints) {
    breakpoints_ = std::move(breakpoints);
    breakpoints_dirty_ = true;
}

bool ColdFireCore::breakpoint_at(std::uint32_t address) const {
    return std::any_of(breakpoints_.begin(), breakpoints_.end(),
                       [&](const PcBreakpoint& b) { return ((address ^ b.address) & ~b.mask) == 0; });
}

void ColdFireCore::apply_breakpoints() {
    if (!breakpoints_dirty_)
        return;
    breakpoints_dirty_ = false;
    for (std::size_t h : breakpoint_hooks_)
        uc_hook_del(uc_, static_cast<uc_hook>(h));
    breakpoint_hooks_.clear();
    // The engine calls a code hook only from code translated after the hook was added: code
    // that ran before (and code that ran under a hook now gone) is translated again.
    for (const auto& [lo, hi] : breakpoint_ranges_)
        remove_translations(lo, hi + 1);
    breakpoint_ranges_.clear();
    breakpoint_exits_.clear();
    // Each instruction address a breakpoint matches becomes an engine exit: the engine ends
    // the block before it with the flags settled, and nothing else runs slower. A mask too
    // wide for that is watched by a code hook on its range.
    std::uint64_t exits = 0;
    for (const auto& b : breakpoints_) {
        const std::uint32_t dont_care = b.mask & ~1u;
        const std::uint32_t base = b.address & ~b.mask & ~1u;
        if ((b.address & 1u) && !(b.mask & 1u))
            continue; // odd: no instruction starts there
        const std::uint64_t count = std::uint64_t{1} << std::popcount(dont_care);
        if (exits + count <= kMaxExitAddresses) {
            exits += count;
            for (std::uint32_t sub = dont_care;; sub = (sub - 1) & dont_care) {
                breakpoint_exits_.push_back(base | sub);
                if (sub == 0)
                    break;
            }
            continue;
        }
        uc_hook h = 0;
        const std::uint64_t lo = b.address & ~b.mask;
        const std::uint64_t hi = b.address | b.mask;
        check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::on_code), hooks_.get(), lo, hi),
              "breakpoint hook");
        breakpoint_hooks_.push_back(static_cast<std::size_t>(h));
        breakpoint_ranges_.emplace_back(lo, hi);
        remove_translations(lo, hi + 1);
    }
    std::sort(breakpoint_exits_.begin(), breakpoint_exits_.end());
    breakpoint_exits_.erase(std::unique(breakpoint_exits_.begin(), breakpoint_exits_.end()), breakpoint_exits_.end());
}

void ColdFireCore::set_exits(std::optional<std::uint32_t> step_from) {
    std::vector<std::uint64_t> wanted = breakpoint_exits_;
    wanted.push_back(kIdleExit);
    if (step_from) {
        // One instruction: no exit where it starts, one wherever the next can start.
        wanted.erase(std::remove(wanted.begin(), wanted.end(), std::uint64_t{*step_from}), wanted.end());
        for (std::uint32_t offset : kStepExitOffsets)
            wanted.push_back(*step_from + offset);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted == exits_)
        return;
    // The engine looks for exits while it translates: blocks that ended at a removed exit, or
    // ran through a new one, are translated again.
    std::vector<std::uint64_t> changed;
    std::set_symmetric_difference(wanted.begin(), wanted.end(), exits_.begin(), exits_.end(),
                                  std::back_inserter(changed));
    exits_ = std::move(wanted);
    check(uc_ctl_set_exits(uc_, exits_.data(), exits_.size()), "exits");
    for (std::uint64_t x : changed)
        remove_translations(x >= 2 ? x - 2 : 0, x + 2);
}

// ---- running ------------------------------------------------------------------------------

StopReason ColdFireCore::run(std::uint64_t max_instructions) { return execute(max_instructions, false); }

StopReason ColdFireCore::step() { return execute(1, true); }

StopReason ColdFireCore::execute(std::uint64_t max_instructions, bool stepping) {
    Hooks& h = *hooks_;
    std::uint64_t left = max_instructions;
    bool resuming = false; // after a stop before changed code: the engine's run goes on
    while (left > 0) {
        const bool resumed = std::exchange(resuming, false);
        if (timed_run_ && !stepping && !resumed) {
            const std::uint64_t skipped = skip_delay_loop(left);
            instructions_ += skipped;
            instructions_in_one_step_ += skipped;
            left -= skipped;
            if (left == 0)
                break;
        }
        flush_code(true);
        apply_breakpoints();
        h.stop.reset();
        h.exception.reset();
        h.rte = false;
        h.budget_spent = false;
        h.reached_changed_code = false;
        const std::uint32_t start = pc();
        set_exits(stepping ? std::optional<std::uint32_t>(start) : std::nullopt);
        if (stepping)
            h.ignore_breakpoint_at = start;
        h.budget = left;
        h.spent = 0;
        h.block_size = 0;
        h.running = true;
        ++engine_runs_;
        const uc_err e = uc_emu_start(uc_, start, 0, 0, 0);
        h.running = false;
        h.ignore_breakpoint_at.reset();
        h.settle_array_write();
        if (h.reached_changed_code) {
            // Stopped at the start of a block, as a spent budget stops: the blocks before it
            // are counted whole. The changed code's translations go, and the run goes on.
            instructions_ += h.spent;
            left = h.spent >= left ? 0 : left - h.spent;
            flush_code(false);
            resuming = true;
            continue;
        }
        const std::uint32_t end = pc();
        const bool raised = h.exception || h.rte;
        // A block left before its end: only its instructions up to the stop ran (and the one
        // that raised an exception, or the HALT, whose PC is already past it).
        if (!h.budget_spent && h.block_size != 0 && end >= h.block_start && end < h.block_start + h.block_size) {
            const std::uint32_t ran = instructions_between(h.block_start, end) + (raised ? 1 : 0);
            h.spent = h.spent - h.block_count + std::min(ran, h.block_count);
        } else if (raised && h.spent == 0) {
            h.spent = 1; // raised by the first instruction of a block the hook never saw
        }
        instructions_ += h.spent;
        left = h.spent >= left ? 0 : left - h.spent;
        if (h.stop)
            return *h.stop;
        if (h.rte) {
            if (!return_from_exception())
                return StopReason::faulted;
            left = stepping ? 0 : left;
            continue;
        }
        if (h.exception) {
            if (!take_exception(*h.exception, h.exception_pc))
                return StopReason::faulted;
            left = stepping ? 0 : left;
            continue;
        }
        if (e != UC_ERR_OK) {
            // Something the hooks did not see (e.g. a fetch the engine refused): an access error.
            if (!take_exception(kVectorAccessError, start))
                return StopReason::faulted;
            left = stepping ? 0 : left;
            continue;
        }
        if (stepping)
            return StopReason::budget;
        if (!h.budget_spent && breakpoint_at(end))
            return StopReason::breakpoint; // an exit (or the code hook of a wide mask)
        if (h.spent == 0 && !h.budget_spent) {
            // Stopped for no reason the core knows, having run nothing: count one so the
            // budget ends.
            instructions_ += 1;
            left -= 1;
        }
    }
    return StopReason::budget;
}

StopReason ColdFireCore::execute_free(std::uint64_t max_blocks) {
    Hooks& h = *hooks_;
    h.blocks = 0;
    h.block_budget = max_blocks;
    // The SR the last exception entry left while no block has run since (a handler that
    // cannot be fetched faults again at once, as on a blank part).
    std::optional<std::uint16_t> entered_sr;
    for (;;) {
        flush_code(true);
        apply_breakpoints();
        h.stop.reset();
        h.exception.reset();
        h.rte = false;
        h.budget_spent = false;
        h.reached_changed_code = false;
        const std::uint32_t start = pc();
        set_exits(std::nullopt);
        h.running = true;
        h.free = true;
        const std::uint64_t blocks_before = h.blocks;
        std::optional<std::pair<unsigned, std::uint32_t>> repeated; // raised by the block's first instruction
        std::optional<unsigned> unfetchable;                        // raised before any block ran
        ++engine_runs_;
        const uc_err e = uc_emu_start(uc_, start, 0, 0, 0);
        h.running = false;
        h.free = false;
        h.settle_array_write();
        if (h.blocks != blocks_before)
            entered_sr.reset();
        if (h.reached_changed_code) {
            // Stopped at the start of a block before counting it: the changed code's
            // translations go, and the run goes on (or ends there, its budget spent).
            flush_code(false);
            if (h.blocks >= h.block_budget)
                return StopReason::budget;
            continue;
        }
        if (h.stop)
            return *h.stop;
        if (h.rte) {
            entered_sr.reset();
            if (!return_from_exception())
                return StopReason::faulted;
        } else if (h.exception) {
            const std::uint32_t left = pc(); // where the engine stopped
            if (!take_exception(*h.exception, h.exception_pc, &entered_sr))
                return StopReason::faulted;
            if (h.blocks == blocks_before + 1 && h.exception_pc == start)
                repeated = std::pair(*h.exception, left);
            else if (h.blocks == blocks_before && h.exception_pc == start)
                unfetchable = *h.exception;
        } else if (e != UC_ERR_OK) {
            if (!take_exception(kVectorAccessError, start, &entered_sr))
                return StopReason::faulted;
            if (h.blocks == blocks_before)
                unfetchable = kVectorAccessError;
        } else if (!h.budget_spent && breakpoint_at(pc())) {
            return StopReason::breakpoint; // an exit (or the code hook of a wide mask)
        } else {
            return StopReason::budget;
        }
        // An exception ends a block: it counts against the budget too.
        if (++h.blocks >= h.block_budget)
            return StopReason::budget;
        if (repeated) {
            if (const auto stop = repeat_exception(repeated->first, start, repeated->second, entered_sr))
                return *stop;
        }
        if (unfetchable) {
            if (const auto stop = repeat_unfetchable(*unfetchable, start, entered_sr))
                return *stop;
        }
    }
}

std::optional<StopReason> ColdFireCore::repeat_unfetchable(unsigned vector, std::uint32_t at,
                                                           std::optional<std::uint16_t>& entered_sr) {
    // The engine could not fetch at `at` (nothing mapped there, or peripheral space), and the
    // exception led back there: while the memory map and the breakpoints stay as they are,
    // each further engine run would fail the same way, running nothing. A blank part (erased
    // vectors, all ones) does this for every frame its stack takes on the way down through
    // peripheral space. The passes are taken here, one exception each as the engine run
    // would count them, with the same frames (and so the same peripheral writes).
    Hooks& h = *hooks_;
    const std::uint64_t map = map_changes_;
    while (pc() == at && map_changes_ == map && !breakpoints_dirty_) {
        if (!take_exception(vector, at, &entered_sr))
            return StopReason::faulted;
        if (++h.blocks >= h.block_budget)
            return StopReason::budget;
    }
    return std::nullopt;
}

std::optional<StopReason> ColdFireCore::repeat_exception(unsigned vector, std::uint32_t at, std::uint32_t left,
                                                          std::optional<std::uint16_t>& entered_sr) {
    // The block at `at` raised the exception with its first instruction, before anything
    // changed (these exceptions leave the registers alone), and the handler is that very
    // instruction: each further pass only stacks one more frame (a blank vector table over
    // memory of illegal words does this until the stack leaves memory). The passes are
    // taken here, one block and one exception each as the engine would count them, without
    // an engine run (each of which translates the block again).
    if (vector != 3 && vector != 4 && vector != 8 && vector != 10 && vector != 11)
        return std::nullopt;
    Hooks& h = *hooks_;
    while (pc() == at) {
        // Stop where a frame would land on the instruction: the next pass may differ.
        const std::uint64_t frame = (a(7) & ~3u) - 8u;
        if (frame < std::uint64_t{at} + 6 && at < frame + 8)
            return std::nullopt;
        if (h.blocks >= h.block_budget)
            return StopReason::budget; // where the block hook would have stopped the engine
        ++h.blocks;
        if (!take_exception(vector, at, &entered_sr)) {
            set_pc(left); // a failed entry leaves the PC where the engine's pass stopped
            return StopReason::faulted;
        }
        if (++h.blocks >= h.block_budget)
            return StopReason::budget;
    }
    return std::nullopt;
}

HaltCause ColdFireCore::run_free(std::uint64_t max_blocks) {
    const StopReason stop = execute_free(max_blocks);
    free_blocks_ += hooks_->blocks;
    return cause_of(stop);
}

bool ColdFireCore::running_free() const { return hooks_->running && hooks_->free; }

// ---- delay loops --------------------------------------------------------------------------

std::uint64_t ColdFireCore::skip_delay_loop(std::uint64_t budget) {
    const std::uint32_t at = pc();
    std::uint8_t code[10];
    if (!read_memory(at, code))
        return 0;
    // An optional MOVE.B, MOVE.W or MOVE.L #constant,(An).
    std::size_t store = 0;
    unsigned size = 0;
    const std::uint16_t first = static_cast<std::uint16_t>(code[0] << 8 | code[1]);
    if ((first & 0xC1FF) == 0x00BC && (first >> 12) != 0) {
        size = (first >> 12) == 1 ? 1 : (first >> 12) == 3 ? 2 : 4;
        store = size == 4 ? 6 : 4;
    }
    // SUBQ.L #1,Dn; BNE.S back to the loop's start.
    const std::uint16_t subq = static_cast<std::uint16_t>(code[store] << 8 | code[store + 1]);
    const std::uint16_t bne = static_cast<std::uint16_t>(code[store + 2] << 8 | code[store + 3]);
    const std::size_t length = store + 4;
    if ((subq & 0xFFF8) != 0x5380 || bne != (0x6600 | (0x100 - length)))
        return 0;
    // One block of the engine, one count per pass through it; no breakpoint or trace in it.
    if ((at & 0xFFF) + length > 0x1000 || (sr_without_flags() & 0x8000) != 0)
        return 0;
    for (std::uint32_t i = 0; i < length; i += 2) {
        if (breakpoint_at(at + i))
            return 0;
    }
    const std::uint64_t per_pass = store ? 3 : 2;
    const unsigned counter = subq & 7;
    const std::uint32_t count = d(counter);
    const std::uint64_t passes = count == 0 ? (std::uint64_t{1} << 32) : count;
    const std::uint64_t skipped = std::min(passes - 1, budget / per_pass);
    if (skipped == 0)
        return 0;
    if (store) {
        // The store must go to plain RAM, neither into the loop nor misaligned: it then
        // leaves the same bytes however often it is made.
        const std::uint32_t target = a((first >> 9) & 7);
        const auto in_ram = [&](const HostRegion& r) {
            return r.ram && target >= r.base && std::uint64_t{target} + size <= std::uint64_t{r.base} + r.host.size();
        };
        if ((target & (size - 1)) != 0 || std::none_of(host_regions_.begin(), host_regions_.end(), in_ram) ||
            (target < at + length && target + size > at))
            return 0;
        std::uint8_t value[4];
        std::copy_n(code + 2 + (size == 1 ? 1 : 0), size, value);
        std::uint8_t held[4];
        if (!read_memory(target, std::span(held, size)))
            return 0;
        if (!std::equal(value, value + size, held) && !write_memory(target, std::span(value, size)))
            return 0;
    }
    // The condition codes of the last SUBQ: the counter is not 0 yet.
    const std::uint32_t left = count - static_cast<std::uint32_t>(skipped);
    std::uint16_t ccr = 0;
    if (left & 0x80000000u)
        ccr |= 0x08;  // N
    if (left == 0x7FFFFFFFu)
        ccr |= 0x02;  // V: 0x80000000 - 1
    if (left == 0xFFFFFFFFu)
        ccr |= 0x11;  // X and C: 0 - 1
    set_d(counter, left);
    set_sr(static_cast<std::uint16_t>((sr_without_flags() & 0xFF00) | ccr));
    return skipped * per_pass;
}

std::uint64_t ColdFireCore::instructions_so_far() const {
    return instructions_ + (hooks_->running ? hooks_->spent : 0);
}

HaltCause ColdFireCore::advance(std::chrono::nanoseconds elapsed, double bus_hz, double cycles_per_instruction,
                                std::uint64_t max_instructions) {
    const double due =
        std::chrono::duration<double>(elapsed).count() * bus_hz / cycles_per_instruction + instruction_fraction_;
    if (due < 1.0) {
        instruction_fraction_ = due;
        return HaltCause::running;
    }
    const auto n = std::min(static_cast<std::uint64_t>(due), max_instructions);
    const std::uint64_t before = instructions_;
    struct Timed {
        bool& flag;
        explicit Timed(bool& f) : flag(f) { flag = true; }
        ~Timed() { flag = false; }
    } timed(timed_run_);
    const HaltCause cause = run_instructions(n);
    // A run ends at a block boundary, past its budget by part of a block: the next window
    // runs that much less, so the core keeps to its clock.
    if (cause == HaltCause::running)
        instruction_fraction_ = std::max(-static_cast<double>(max_instructions),
                                         due - static_cast<double>(instructions_ - before));
    return cause;
}

HaltCause ColdFireCore::run_instructions(std::uint64_t count) { return cause_of(run(count)); }

HaltCause ColdFireCore::cause_of(StopReason reason) {
    switch (reason) {
    case StopReason::budget: return HaltCause::running;
    case StopReason::halted: instruction_fraction_ = 0; return HaltCause::halt_instruction;
    case StopReason::breakpoint: instruction_fraction_ = 0; return HaltCause::breakpoint;
    case StopReason::faulted: instruction_fraction_ = 0; return HaltCause::fault;
    }
    return HaltCause::running;
}

bool ColdFireCore::return_from_exception() {
    // RTE: frame word (format, vector, SR) and PC from the stack; the format tells how much
    // the exception aligned the stack.
    std::uint8_t frame[8];
    const std::uint32_t sp = a(7);
    if (!read_memory(sp, frame))
        return false;
    const std::uint32_t fmt = be32(frame);
    set_pc(be32(frame + 4));
    set_sr(static_cast<std::uint16_t>(fmt));
    set_a(7, (sp | ((fmt >> 28) & 3)) + 8);
    return true;
}

HaltCause ColdFireCore::step_cause() {
    switch (step()) {
    case StopReason::halted: return HaltCause::halt_instruction;
    case StopReason::faulted: return HaltCause::fault;
    default: return HaltCause::step;
    }
}

bool ColdFireCore::take_exception(unsigned vector, std::uint32_t return_pc, std::optional<std::uint16_t>* entered_sr) {
    // Reading SR back costs the engine a run of its own (see sr()).
    const std::uint16_t old_sr = entered_sr && *entered_sr ? **entered_sr : sr();
    // Supervisor mode, trace off; setting S switches to the supervisor stack where there is one.
    const auto new_sr = static_cast<std::uint16_t>((old_sr & ~0x8000u) | 0x2000u);
    set_sr(new_sr);
    // Written back unchanged, SR reads as before; otherwise the engine may keep fewer bits.
    if (entered_sr)
        *entered_sr = new_sr == old_sr ? std::optional<std::uint16_t>(old_sr) : std::nullopt;
    std::uint32_t sp = a(7);
    const std::uint32_t format = 4 + (sp & 3);
    sp &= ~3u;
    const std::uint32_t word = format << 28 | (vector & 0xFF) << 18 | old_sr;
    std::uint8_t frame[8] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                             static_cast<std::uint8_t>(word >> 8),  static_cast<std::uint8_t>(word),
                             static_cast<std::uint8_t>(return_pc >> 24), static_cast<std::uint8_t>(return_pc >> 16),
                             static_cast<std::uint8_t>(return_pc >> 8),  static_cast<std::uint8_t>(return_pc)};
    sp -= 8;
    std::uint8_t handler[4];
    if (!write_memory(sp, frame) || !read_memory(vbr_ + 4 * (vector & 0xFF), handler))
        return false;
    set_a(7, sp);
    set_pc(be32(handler));
    return true;
}

void ColdFireCore::reset() {
    vbr_ = 0;
    instruction_fraction_ = 0.0;
    set_sr(0x2700);
    std::uint8_t vectors[8] = {};
    read_memory(0, vectors);
    set_a(7, be32(vectors));
    set_pc(be32(vectors + 4));
    hooks_->pending_write.reset();
}

// ---- registers ----------------------------------------------------------------------------

std::uint32_t ColdFireCore::d(unsigned n) const {
    std::uint32_t v = 0;
    uc_reg_read(uc_, dreg(n), &v);
    return v;
}

std::uint32_t ColdFireCore::a(unsigned n) const {
    std::uint32_t v = 0;
    uc_reg_read(uc_, areg(n), &v);
    return v;
}

void ColdFireCore::set_d(unsigned n, std::uint32_t v) { uc_reg_write(uc_, dreg(n), &v); }
void ColdFireCore::set_a(unsigned n, std::uint32_t v) { uc_reg_write(uc_, areg(n), &v); }

std::uint32_t ColdFireCore::pc() const {
    std::uint32_t v = 0;
    uc_reg_read(uc_, UC_M68K_REG_PC, &v);
    return v;
}

void ColdFireCore::set_pc(std::uint32_t v) { uc_reg_write(uc_, UC_M68K_REG_PC, &v); }

std::uint16_t ColdFireCore::sr_without_flags() const {
    std::uint32_t raw = 0;
    uc_reg_read(uc_, UC_M68K_REG_SR, &raw);
    return static_cast<std::uint16_t>(raw & 0xFFE0u);
}

std::uint16_t ColdFireCore::sr() {
    const std::uint16_t raw = sr_without_flags();
    // The engine's SR read leaves out X N Z V C: read them with MOVE.W CCR,D0 (allowed in
    // user mode too) on the scratch page, and put D0 and the PC back. The engine folds its
    // lazily kept flags there from the state every stop leaves settled (runs stop only at
    // block starts and exits). A write goes through the engine's own SR write, which sets
    // the flags it keeps. The exits stay as they are: the read stops at its HALT, and
    // changing them would make the engine translate the code at them again.
    const std::uint32_t saved_d0 = d(0), saved_pc = pc();
    hooks_->scratch = true;
    uc_emu_start(uc_, kScratchPage, 0, 0, 0);
    hooks_->scratch = false;
    const std::uint32_t ccr = d(0);
    set_d(0, saved_d0);
    set_pc(saved_pc);
    return static_cast<std::uint16_t>(raw | (ccr & 0x1Fu));
}

void ColdFireCore::set_sr(std::uint16_t v) {
    const std::uint32_t value = v;
    uc_reg_write(uc_, UC_M68K_REG_SR, &value);
}

CoreRegisters ColdFireCore::registers() {
    CoreRegisters r;
    for (unsigned i = 0; i < 8; ++i) {
        r.d[i] = d(i);
        r.a[i] = a(i);
    }
    r.pc = pc();
    r.sr = sr();
    return r;
}

void ColdFireCore::set_registers(const CoreRegisters& r) {
    set_sr(r.sr); // first: a change of S may switch the stack pointer
    for (unsigned i = 0; i < 8; ++i) {
        set_d(i, r.d[i]);
        set_a(i, r.a[i]);
    }
    set_pc(r.pc);
}

bool ColdFireCore::read_memory(std::uint32_t address, std::span<std::uint8_t> out) const {
    // Within one region of host bytes the engine's read would only find the region and copy
    // the same bytes. A blank part's exception entries read their vector this way thousands
    // of times at a connect.
    for (const HostRegion& r : host_regions_) {
        const std::uint64_t offset = std::uint64_t{address} - r.base;
        if (address >= r.base && offset + out.size() <= r.host.size()) {
            std::copy_n(r.host.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
            return true;
        }
    }
    return uc_mem_read(uc_, address, out.data(), out.size()) == UC_ERR_OK;
}

bool ColdFireCore::write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    const std::size_t direct = hooks_->write_io_long_words(uc_, address, bytes);
    if (direct < bytes.size() &&
        uc_mem_write(uc_, address + static_cast<std::uint32_t>(direct), bytes.data() + direct, bytes.size() - direct) !=
            UC_ERR_OK)
        return false;
    code_changed(address, static_cast<std::uint32_t>(bytes.size()));
    return true;
}

} // namespace varnok::sim::coldfire
