/* Real pointer clicks for the click-to-screen benchmark, through the X test extension on one
 * open connection (no process start per click). Reads commands from standard input:
 *   move X Y    moves the pointer to root coordinates X, Y
 *   click X Y   moves there, then presses and releases button 1
 * and answers each with one line: the wall-clock time in milliseconds (CLOCK_REALTIME, the clock
 * of the page's performance.timeOrigin) at which the button press was sent. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double wall_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "clicker: cannot open display\n");
    return 2;
  }
  char line[128], what[16];
  int x, y;
  while (fgets(line, sizeof line, stdin)) {
    if (sscanf(line, "%15s %d %d", what, &x, &y) != 3) {
      fprintf(stderr, "clicker: cannot read `%s`\n", line);
      return 2;
    }
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
    double t = wall_ms();
    if (strcmp(what, "click") == 0) {
      XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
      XSync(dpy, False);
    }
    printf("%.3f\n", t);
    fflush(stdout);
  }
  XCloseDisplay(dpy);
  return 0;
}
