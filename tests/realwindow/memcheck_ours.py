"""Reads memcheck's XML reports (one per process) and fails on every error or
definite leak that our program's own code made: the innermost frame past the
allocator is in the program. What other libraries did is counted."""

import sys
import xml.etree.ElementTree as ElementTree

program, reports = sys.argv[1], sys.argv[2:]
ours, foreign = [], 0
errors = [error for report in reports for error in ElementTree.parse(report).getroot().iter("error")]
for error in errors:
    kind = error.findtext("kind")
    if kind.startswith("Leak_") and kind != "Leak_DefinitelyLost":
        continue
    # The frame that did it: the innermost one past memcheck's own allocator.
    frames = [frame for frame in error.find("stack").findall("frame")
              if "vgpreload" not in (frame.findtext("obj") or "")]
    if frames and frames[0].findtext("obj") == program:
        where = [f"{frame.findtext('fn')} ({frame.findtext('file')}:{frame.findtext('line')})" for frame in frames[:4]]
        ours.append(f"{kind}: " + " <- ".join(where))
    else:
        foreign += 1

for line in ours:
    print("FAIL:", line)
print(f"memcheck, {len(reports)} processes: {len(ours)} errors or definite leaks in our code, "
      f"{foreign} inside other libraries")
sys.exit(1 if ours else 0)
