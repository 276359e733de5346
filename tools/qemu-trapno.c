/* Preloaded into 32-bit Wine processes run through qemu-user.
 *
 * qemu writes -1 as the trap number (gregs[REG_TRAPNO]) of every signal
 * frame, and Wine's i386 signal handlers tell one processor fault from
 * another by that number: an access violation, a divide error or a stack
 * guard hit would all arrive as an illegal instruction. This library wraps
 * sigaction for the fault signals and, where the number is -1, derives it
 * from the signal and its code before Wine's handler runs.
 *
 * Built without the C library's headers (the machine has the i386 libc, not
 * its development files), so the few kernel and libc layouts it needs are
 * written out below, as they are for i386. */

typedef void (*Handler)(int signal, void* info, void* context);

/* glibc's struct sigaction on i386. */
struct Action {
    Handler handler;
    unsigned long mask[32];
    int flags;
    void (*restorer)(void);
};

/* The head of siginfo_t. */
struct Info {
    int signal, error, code;
};

extern void* dlsym(void* handle, const char* name);
#define RTLD_NEXT ((void*)-1l)

enum { SA_SIGINFO = 4 };
enum { SIGILL = 4, SIGTRAP = 5, SIGBUS = 7, SIGFPE = 8, SIGSEGV = 11, SIGNALS = 65 };
enum { SEGV_MAPERR = 1, SEGV_ACCERR = 2, FPE_INTDIV = 1, FPE_INTOVF = 2, SI_KERNEL = 0x80 };
/* ucontext_t: flags, link, stack (three words), then the registers; the
 * trap number is register 12. */
enum { TRAP_NUMBER_WORD = 5 + 12 };

static Handler g_handlers[SIGNALS];
static int (*g_sigaction)(int, const struct Action*, struct Action*);

/* The x86 trap number for a fault signal and its code; -1 for another signal. */
static int TrapNumber(int signal, int code)
{
    switch (signal) {
    case SIGSEGV: return code == SEGV_MAPERR || code == SEGV_ACCERR ? 14 : 13; /* page fault, protection */
    case SIGBUS: return 11;                                                    /* segment not present */
    case SIGILL: return 6;                                                     /* invalid opcode */
    case SIGFPE: return code == FPE_INTDIV ? 0 : code == FPE_INTOVF ? 4 : 16; /* divide, overflow, x87 */
    case SIGTRAP: return code == SI_KERNEL ? 3 : 1;                            /* breakpoint, debug */
    default: return -1;
    }
}

static void PutTrapNumberBack(int signal, void* info, void* context)
{
    int* words = context;
    if (words[TRAP_NUMBER_WORD] == -1)
        words[TRAP_NUMBER_WORD] = TrapNumber(signal, ((struct Info*)info)->code);
    g_handlers[signal](signal, info, context);
}

int sigaction(int signal, const struct Action* action, struct Action* old)
{
    if (g_sigaction == 0) g_sigaction = (int (*)(int, const struct Action*, struct Action*))dlsym(RTLD_NEXT, "sigaction");
    if (action != 0 && (action->flags & SA_SIGINFO) && signal > 0 && signal < SIGNALS && TrapNumber(signal, 0) != -1) {
        struct Action wrapped = *action;
        g_handlers[signal] = action->handler;
        wrapped.handler = PutTrapNumberBack;
        return g_sigaction(signal, &wrapped, old);
    }
    return g_sigaction(signal, action, old);
}
