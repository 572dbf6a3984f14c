// The operating-system layer. Functions return a success flag and, where a
// caller needs a reason, write a message into a caller-owned buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Reading outside files (platform/files.cpp). Every file the program is given
// to read goes through these: the file is opened without waiting (a FIFO or a
// device never holds up the caller), anything but a regular file is refused,
// the size is checked against the caller's cap before a byte is read, and no
// more than the cap is ever read, even from a file that grows meanwhile.

enum PlatReadResult {
  PLAT_READ_OK,
  PLAT_READ_MISSING,      // nothing at the path: "cannot open PATH: No such file or directory"
  PLAT_READ_NOT_REGULAR,  // "PATH is a folder" / "PATH is not a regular file"
  PLAT_READ_TOO_LARGE,    // "PATH is too large (N bytes; at most CAP)"
  PLAT_READ_FAILED,       // "cannot open PATH: REASON" / "cannot read PATH: REASON" (errno kept)
};

// The cap of plat_read_file: far above any file the program reads whole.
constexpr uint64_t PLAT_READ_DEFAULT_CAP = 256ull << 20;

// Reads a whole regular file of at most `cap` bytes. On anything but
// PLAT_READ_OK, *out is empty and msg says why.
PlatReadResult plat_read_file_capped(const char* path, uint64_t cap, std::vector<uint8_t>* out, char* msg,
                                     size_t msg_size);
// plat_read_file_capped with PLAT_READ_DEFAULT_CAP; true on PLAT_READ_OK.
bool plat_read_file(const char* path, std::vector<uint8_t>* out, char* msg, size_t msg_size);
// The same door for readers that go line by line: a stream on a checked
// regular file that ends (as if at the end of the file, with the error flag
// set) once `cap` bytes have been read. Null with *why and msg set otherwise.
// With pipes_too, a pipe or character device is taken as well: still opened
// without waiting and still cut at the cap, though its size cannot be known
// beforehand, and a FIFO that nothing writes reads as empty at once.
FILE* plat_open_read_capped(const char* path, uint64_t cap, PlatReadResult* why, char* msg, size_t msg_size,
                            bool pipes_too = false);
// The door's checks alone (open without waiting, regular file, size within
// the cap), for a file that will be read later: what reading it would say.
PlatReadResult plat_check_read(const char* path, uint64_t cap, char* msg, size_t msg_size);

// Writes a file through a fresh temporary name in the same folder
// ("<path>.tmp-<pid>-<n>"), commits it and moves it over the target, so a
// reader never sees a half-written file and a failure leaves the old file in
// place. A new file is readable and writable by its owner only; a replaced
// file keeps its mode; a link is followed to the file it
// names; temporaries of earlier writes to the same target whose process has
// ended are removed first. A character device or pipe given as the target is
// written straight through and never replaced or removed (a FIFO that no
// process reads is refused at once rather than waited on); any other
// non-regular target is refused. False with a message on any failure.
bool plat_write_file_atomic(const char* path, const void* data, size_t size, char* msg, size_t msg_size);

// What may stand at the path a writer replaces.
enum PlatWriteTargets {
  // As plat_write_file_atomic: a link is followed to the file it names, a
  // character device or pipe is written through.
  PLAT_WRITE_ANY_TARGET,
  // A regular file or nothing yet; a link standing there is replaced, never
  // followed. For paths named by a client the program does not trust.
  PLAT_WRITE_REGULAR_ONLY,
};
enum PlatWriteResult {
  PLAT_WRITE_OK,
  PLAT_WRITE_NOT_REGULAR,  // something that is no regular file stands there: nothing was written
  PLAT_WRITE_FAILED,
};
// The atomic writer with a choice of targets. What stands at the path is
// looked at once, through a descriptor that opens nothing (no FIFO is waited
// on, no device started), and judged by that descriptor; the path is used
// again only to move the finished temporary over it, or, for a device or
// pipe, reopened through that same descriptor. On failure `reason` holds the
// cause alone, for callers that word their own message: the system's text
// ("Permission denied", "Broken pipe") or the writer's ("nothing reads from
// it", "not a regular file").
PlatWriteResult plat_write_file_to(const char* path, const void* data, size_t size, PlatWriteTargets targets,
                                   char* reason, size_t reason_size);
// Whether plat_write_file_to (any target) could write at the path, asked
// before the bytes exist and without creating or opening anything for
// writing: a device or pipe, or a regular file or free name in a folder this
// process may add names to. False with the reason otherwise.
bool plat_check_write(const char* path, char* reason, size_t reason_size);
// A write into a pipe whose reader has gone fails with "Broken pipe", and
// one past the process's file-size limit (ulimit -f) with "File too large",
// instead of ending the process: the failure is told like any other and the
// writer removes its temporary file.
void plat_ignore_write_signals();

// An output written piece by piece over a run (hash lines, traces, sound).
// A regular file, or a free name, is written to a temporary beside it and
// moved over the target only by plat_stream_commit, so a run that fails
// halfway (a full disk, a file-size limit) leaves the old file as it was.
// A device or pipe, and any path under /dev or /proc (/dev/stdout names
// whatever the shell opened), takes the bytes straight away.
struct PlatStreamOut {
  FILE* file = nullptr;  // where the bytes go; null when closed
  std::string target;    // the file replaced at the commit (links followed)
  std::string temp;      // the temporary; empty when written straight through
};
// Opens the stream. False with the system's reason when it cannot be.
bool plat_stream_open(const char* path, PlatStreamOut* out, char* reason, size_t reason_size);
// Flushes, commits and closes, then moves the temporary over the target.
// False with the reason when any byte did not reach the disk; the temporary
// is then removed and the old file stays.
bool plat_stream_commit(PlatStreamOut* s, char* reason, size_t reason_size);
// Closes without keeping anything: the temporary goes, the old file stays.
void plat_stream_abandon(PlatStreamOut* s);

// The operations the atomic writer performs, in this order: create the
// temporary (exclusively), write, fsync, close, rename over the target,
// fsync the folder; remove cleans up after a failure. Each returns what the
// system call does (-1 with errno set on failure).
struct PlatFileOps {
  int (*create)(const char* path, unsigned mode);
  long (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*fsync_dir)(const char* dir);
  int (*remove)(const char* path);
};
extern const PlatFileOps plat_system_file_ops;
// Replaces the table the atomic writer uses (tests inject faults through
// it); nullptr restores the system's. Returns the table that was in use.
const PlatFileOps* plat_set_file_ops(const PlatFileOps* ops);

bool plat_file_exists(const char* path);

// Folder of the running executable, without a trailing separator.
std::string plat_executable_dir();

// ---------------------------------------------------------------------------
// Folders, the process id and exclusive creation (platform/replace.cpp).

// Creates a folder (owner-writable). True when it was made or a folder of
// that name already exists; false when a file is in the way.
bool plat_make_dir(const char* path);

unsigned long plat_process_id();

enum PlatCreateResult { PLAT_CREATED, PLAT_EXISTS, PLAT_CREATE_FAILED };
// Creates a new file for writing, failing when the name is taken; readable
// and writable by the owner only. *fd receives the descriptor on PLAT_CREATED.
PlatCreateResult plat_create_exclusive(const char* path, int* fd);

bool plat_remove_file(const char* path);

// Whether two paths name one file: the same device and inode when both exist,
// else the same canonical path. A path that cannot be resolved counts as the same.
bool plat_same_file(const char* a, const char* b);

// Standard error written between these two calls (by this process and the
// libraries in it) goes into `text` instead of the terminal. One hold at a
// time; begin answers false (and holds nothing) when it cannot.
bool plat_stderr_hold_begin();
void plat_stderr_hold_end(std::string* text);

// ---------------------------------------------------------------------------
// Paths, folders and helper processes (platform/paths.cpp, platform/process.cpp).

// Size of a file in bytes, 64-bit so that files of 2 GiB and more are sized
// correctly. False when the path does not name an existing regular file.
bool plat_file_size(const char* path, uint64_t* size);

bool plat_is_regular_file(const char* path);
bool plat_is_directory(const char* path);
// Whether anything (a file, folder, device ...) is at the path.
bool plat_path_exists(const char* path);

// Absolute, canonical form of a path: symbolic links, "." and ".." resolved.
// A path whose last component does not exist yet is resolved through its
// folder. False (out untouched) when the result would not fit out_size or
// the folder cannot be resolved.
bool plat_full_path(const char* path, char* out, size_t out_size);

// Current working folder; false when it does not fit.
bool plat_current_dir(char* out, size_t out_size);

struct PlatDirEntry {
  std::string name;  // entry name without folder
  bool is_dir;
};
// Lists a folder, "." and ".." left out; entries whose type cannot be read
// (dangling links, races with deletion) are skipped. False with a message
// when the folder cannot be opened.
bool plat_list_dir(const char* path, std::vector<PlatDirEntry>* out, char* msg, size_t msg_size);

// Finds an executable by name in a PATH-style list of folders separated by
// ':'; writes its full path. False when no folder holds it.
bool plat_find_executable(const char* name, const char* search_path, char* out, size_t out_size);

// Runs a program with an argument vector (no shell is involved), waits for
// it and collects its standard output (at most out_cap bytes kept; the rest
// is read and dropped so the child never blocks). Returns the exit status
// (0..255), or -1 when the program could not be started or ended by a
// signal.
int plat_run_capture(const char* program, const std::vector<std::string>& args, std::string* out, size_t out_cap);

// ---------------------------------------------------------------------------
// Folder listing (platform/dirlist.cpp).

// The entry names of a folder, without "." and "..". False when it cannot be read.
bool plat_list_dir(const char* path, std::vector<std::string>* names);

// ---------------------------------------------------------------------------
// Crash diagnostics support (platform/crash.cpp).

// "<system> <release> <machine>" of the running system; "unknown" when the
// query fails.
std::string plat_system_version();
unsigned plat_processor_count();
// UTC wall-clock time split into fields; ms is the millisecond part.
void plat_utc_now(int* year, int* month, int* day, int* hour, int* minute, int* second, int* ms);
// Whether a descriptor is a terminal (output to it is lost to a player once
// the window is all they see), as opposed to a file or pipe.
bool plat_is_terminal(int fd);
int plat_dup(int fd);
bool plat_dup2(int from, int to);
void plat_close(int fd);
// Installs handlers for the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) that write one "[diagnostics] CRASH ..." line into log_fd and a
// text report with a backtrace into report_path (created only when it does
// not exist), then end the process with the signal's default action. The
// three values are read at crash time; only the first crash is reported.
struct PlatCrashValues {
  volatile uint64_t frame;
  volatile uint64_t cycles;
  volatile uint16_t pc;
};
bool plat_install_crash_handler(int log_fd, const char* report_path, const PlatCrashValues* values);
void plat_remove_crash_handler();

// ---------------------------------------------------------------------------
// Loopback TCP sockets for the automation server (platform/sockets.cpp).
// Every socket is bound or connected to 127.0.0.1 only; descriptors are
// plain ints and PLAT_NO_SOCKET marks a closed one.

constexpr int PLAT_NO_SOCKET = -1;

// Results of a receive or send on a non-blocking socket.
constexpr long PLAT_IO_WOULD_BLOCK = -1;
constexpr long PLAT_IO_ERROR = -2;

// The socket library's start and release (nothing to do on POSIX systems;
// kept so callers pair them the same way everywhere).
bool plat_sockets_start();
void plat_sockets_stop();
// A non-blocking listening socket on 127.0.0.1:port with address reuse.
// Port 0 lets the system pick one (see plat_socket_port). PLAT_NO_SOCKET
// with a message on failure; nothing stays open then.
int plat_tcp_listen_loopback(int port, int backlog, char* msg, size_t msg_size);
// A waiting client made non-blocking, or PLAT_NO_SOCKET when none waits.
int plat_tcp_accept(int listener);
// A blocking connection to 127.0.0.1:port (test clients), or PLAT_NO_SOCKET.
int plat_tcp_connect_loopback(int port);
// The local port a socket is bound to; 0 when unknown.
int plat_socket_port(int fd);
// Bytes received (> 0), 0 when the peer closed, PLAT_IO_WOULD_BLOCK or PLAT_IO_ERROR.
long plat_socket_recv(int fd, void* buffer, size_t size);
// Bytes sent (> 0), 0, PLAT_IO_WOULD_BLOCK or PLAT_IO_ERROR. Never raises SIGPIPE.
long plat_socket_send(int fd, const void* data, size_t size);
// Waits at most timeout_ms for the socket to become writable (true) or readable.
bool plat_socket_wait_writable(int fd, int timeout_ms);
bool plat_socket_wait_readable(int fd, int timeout_ms);
// Bounds how long a blocking receive of a test client waits (milliseconds).
bool plat_socket_set_recv_timeout(int fd, int timeout_ms);
void plat_socket_close(int fd);
// The effective user id of this process.
unsigned plat_user_id();
// The user who owns the other end of a loopback connection, looked up in the
// kernel's socket tables. False when it cannot be found.
bool plat_socket_peer_uid(int fd, unsigned* uid);

// ---------------------------------------------------------------------------
// Timers (platform/sleep.cpp).

// Sleeps for about `ns` nanoseconds on the system's fine-grained timer (a
// millisecond sleep cannot stop close enough to a frame deadline). A signal
// does not cut the sleep short. Waking a little late is the caller's margin
// to allow for.
void plat_sleep_ns(uint64_t ns);
