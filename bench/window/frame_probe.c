/* Starts a program and measures, on the X server it draws to, how long it takes from exec until
 * its window first shows what it finally settles on, then reports the resident memory of the
 * program and every process it started.
 *
 *   frame_probe NAME SETTLE_MS TIMEOUT_MS -- PROGRAM [ARGS...]
 *
 * The window is the client whose _NET_WM_NAME (or WM_NAME) is NAME. Its area is grabbed from the
 * root window every few milliseconds, as the screen shows it, and reduced to a grid of block
 * averages. Once the grid has not changed for SETTLE_MS, the last grid is the settled frame; the
 * answer is the first grab that matches it (every block within a small tolerance, so that one
 * anti-aliasing step does not count as a different frame). Prints one JSON object. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kGridX = 48, kGridY = 32, kCells = kGridX * kGridY * 3, kTolerance = 6 };

typedef struct {
  double t_ms;
  unsigned char cells[kCells];
} Frame;

static double now_ms(struct timespec t0) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)(t.tv_sec - t0.tv_sec) * 1e3 + (double)(t.tv_nsec - t0.tv_nsec) / 1e6;
}

static int max_diff(const unsigned char* a, const unsigned char* b) {
  int worst = 0;
  for (int i = 0; i < kCells; ++i) {
    int d = abs((int)a[i] - (int)b[i]);
    if (d > worst) worst = d;
  }
  return worst;
}

static char* window_name(Display* dpy, Window w) {
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(dpy, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) ==
          Success && data != NULL && n > 0) {
    return (char*)data;
  }
  if (data) XFree(data);
  char* name = NULL;
  if (XFetchName(dpy, w, &name) && name) return name;
  return NULL;
}

/* The viewable client window called `name`, from the window manager's client list. */
static Window find_window(Display* dpy, const char* name) {
  Atom list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = NULL;
  Window found = 0;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), list, 0, 4096, False, XA_WINDOW, &type, &format, &n,
                         &after, &data) != Success || data == NULL) {
    return 0;
  }
  Window* clients = (Window*)data;
  for (unsigned long i = 0; i < n && !found; ++i) {
    char* got = window_name(dpy, clients[i]);
    if (got && strcmp(got, name) == 0) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy, clients[i], &a) && a.map_state == IsViewable) found = clients[i];
    }
    if (got) XFree(got);
  }
  XFree(data);
  return found;
}

/* The root window's pixels through shared memory: one grab costs about a copy, so the probe
 * takes little of the machine from the program it watches. */
static XImage* shm_image;
static XShmSegmentInfo shm_info;

static int shm_ready(Display* dpy) {
  if (shm_image) return 1;
  if (!XShmQueryExtension(dpy)) return 0;
  int screen = DefaultScreen(dpy);
  shm_image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), (unsigned)DefaultDepth(dpy, screen), ZPixmap, NULL,
                              &shm_info, (unsigned)DisplayWidth(dpy, screen), (unsigned)DisplayHeight(dpy, screen));
  if (!shm_image) return 0;
  shm_info.shmid = shmget(IPC_PRIVATE, (size_t)shm_image->bytes_per_line * (size_t)shm_image->height, IPC_CREAT | 0600);
  shm_info.shmaddr = shm_image->data = shmat(shm_info.shmid, NULL, 0);
  shm_info.readOnly = False;
  XShmAttach(dpy, &shm_info);
  XSync(dpy, False);
  shmctl(shm_info.shmid, IPC_RMID, NULL);  /* gone once both sides detach */
  return 1;
}

/* Grabs the window's area of the screen into block averages; 0 when it is not on screen. Every
 * second pixel of every second row is enough for block averages. */
static int grab(Display* dpy, Window w, unsigned char* cells) {
  XWindowAttributes a;
  Window child;
  int x, y;
  if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return 0;
  if (!XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child)) return 0;
  int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
  int width = a.width, height = a.height;
  if (x < 0 || y < 0 || x + width > sw || y + height > sh || width < kGridX || height < kGridY) return 0;
  if (!shm_ready(dpy) || shm_image->bits_per_pixel != 32) return 0;
  if (!XShmGetImage(dpy, DefaultRootWindow(dpy), shm_image, 0, 0, AllPlanes)) return 0;
  static uint64_t sums[kCells];
  static uint32_t counts[kGridX * kGridY];
  static int column_cell[8192];
  memset(sums, 0, sizeof sums);
  memset(counts, 0, sizeof counts);
  for (int px = 0; px < width && px < 8192; ++px) column_cell[px] = px * kGridX / width;
  for (int py = 0; py < height; py += 2) {
    const uint32_t* row = (const uint32_t*)(shm_image->data + (size_t)(y + py) * (size_t)shm_image->bytes_per_line) + x;
    const int base = (py * kGridY / height) * kGridX;
    for (int px = 0; px < width && px < 8192; px += 2) {
      const int cell = base + column_cell[px];
      const uint32_t p = row[px];
      sums[cell * 3] += (p >> 16) & 0xff;
      sums[cell * 3 + 1] += (p >> 8) & 0xff;
      sums[cell * 3 + 2] += p & 0xff;
      counts[cell]++;
    }
  }
  for (int c = 0; c < kGridX * kGridY; ++c) {
    for (int k = 0; k < 3; ++k) cells[c * 3 + k] = (unsigned char)(counts[c] ? sums[c * 3 + k] / counts[c] : 0);
  }
  return 1;
}

static void save_frame(Display* dpy, Window w, const char* path) {
  XWindowAttributes a;
  Window child;
  int x, y;
  if (!XGetWindowAttributes(dpy, w, &a) ||
      !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
    return;
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  FILE* f = img ? fopen(path, "wb") : NULL;
  if (f) {
    fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    for (int py = 0; py < a.height; ++py) {
      for (int px = 0; px < a.width; ++px) {
        unsigned long p = XGetPixel(img, px, py);
        unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
        fwrite(rgb, 1, 3, f);
      }
    }
    fclose(f);
  }
  if (img) XDestroyImage(img);
}

/* Parent of `pid` from /proc, or -1. */
static int parent_of(int pid) {
  char path[64], buf[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char* close = strrchr(buf, ')');
  int ppid = -1;
  if (close) sscanf(close + 2, "%*c %d", &ppid);
  return ppid;
}

/* `root` and every process below it. */
static int family(int root, int* out, int cap) {
  int n = 0;
  out[n++] = root;
  for (int grew = 1; grew;) {
    grew = 0;
    DIR* d = opendir("/proc");
    if (!d) break;
    struct dirent* e;
    while ((e = readdir(d)) != NULL && n < cap) {
      int pid = atoi(e->d_name);
      if (pid <= 0) continue;
      int known = 0;
      for (int i = 0; i < n; ++i) known |= out[i] == pid;
      if (known) continue;
      int ppid = parent_of(pid);
      for (int i = 0; i < n; ++i) {
        if (out[i] == ppid) {
          out[n++] = pid;
          grew = 1;
          break;
        }
      }
    }
    closedir(d);
  }
  return n;
}

static long field_kb(int pid, const char* file, const char* key) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/%s", pid, file);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  long kb = 0;
  size_t len = strlen(key);
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, key, len) == 0) {
      kb = atol(line + len);
      break;
    }
  }
  fclose(f);
  return kb;
}

int main(int argc, char** argv) {
  if (argc < 6 || strcmp(argv[4], "--") != 0) {
    fprintf(stderr, "usage: frame_probe NAME SETTLE_MS TIMEOUT_MS -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* name = argv[1];
  double settle = atof(argv[2]), timeout = atof(argv[3]);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "frame_probe: cannot open display\n");
    return 2;
  }
  if (find_window(dpy, name)) {
    fprintf(stderr, "frame_probe: a window called %s is already shown\n", name);
    return 2;
  }

  size_t cap = 4096, count = 0;
  Frame* frames = malloc(cap * sizeof *frames);
  struct timespec t0;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t child = fork();
  if (child == 0) {
    setsid();
    execvp(argv[5], argv + 5);
    _exit(127);
  }

  Window w = 0;
  double mapped = -1, last_change = 0;
  int status = 0, ok = 0;
  for (;;) {
    double t = now_ms(t0);
    if (waitpid(child, &status, WNOHANG) == child) {
      fprintf(stderr, "frame_probe: %s exited before its window settled\n", argv[5]);
      return 1;
    }
    if (t > timeout) break;
    if (!w) {
      w = find_window(dpy, name);
      if (w) mapped = now_ms(t0);
    }
    if (w) {
      if (count == cap) frames = realloc(frames, (cap *= 2) * sizeof *frames);
      Frame* f = &frames[count];
      f->t_ms = t;
      if (grab(dpy, w, f->cells)) {
        if (count == 0 || max_diff(f->cells, frames[count - 1].cells) > 1) last_change = t;
        ++count;
        if (t - last_change >= settle) {
          ok = 1;
          break;
        }
      } else {
        w = 0;  /* gone or moved off screen: look it up again */
      }
    }
    struct timespec pause = {0, 2 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }

  double first = -1;
  if (ok) {
    const unsigned char* settled = frames[count - 1].cells;
    for (size_t i = 0; i < count; ++i) {
      if (max_diff(frames[i].cells, settled) <= kTolerance) {
        first = frames[i].t_ms;
        break;
      }
    }
  }

  /* FRAME_PROBE_SHOT names a PPM file for the settled frame, to see what was waited for. */
  const char* shot = getenv("FRAME_PROBE_SHOT");
  if (ok && shot && *shot && w) save_frame(dpy, w, shot);

  int pids[256];
  int n = family(child, pids, 256);
  long rss = 0, pss = 0;
  for (int i = 0; i < n; ++i) {
    rss += field_kb(pids[i], "status", "VmRSS:");
    pss += field_kb(pids[i], "smaps_rollup", "Pss:");
  }
  printf("{\"ok\":%s,\"first_frame_ms\":%.2f,\"mapped_ms\":%.2f,\"settled_ms\":%.2f,\"grabs\":%zu,"
         "\"processes\":%d,\"rss_kb\":%ld,\"pss_kb\":%ld}\n",
         ok ? "true" : "false", first, mapped, last_change, count, n, rss, pss);
  fflush(stdout);

  /* Stop the program and what it started: its session first, then any process that left it. */
  kill(-child, SIGTERM);
  for (int i = 0; i < n; ++i) kill(pids[i], SIGTERM);
  for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) != child; ++i) usleep(50 * 1000);
  kill(-child, SIGKILL);
  for (int i = 0; i < n; ++i) kill(pids[i], SIGKILL);
  waitpid(child, &status, 0);
  XCloseDisplay(dpy);
  free(frames);
  return ok ? 0 : 1;
}
