"""Writes a copy of a MorlanView page whose tree is a left ladder of the same tips: every inner
node the parent of the next and of one tip, the other values of every node left where they are.
The worst case for the page's drawing (no subtree off the screen or thin) at the page's size.
Usage: ladder_page.py PAGE.html LADDER.html"""
import json
import sys

OPENING = 'id="data">'


def main():
    source, target = sys.argv[1:3]
    text = open(source, encoding="utf-8").read()
    start = text.index(OPENING) + len(OPENING)
    end = text.index("</script>", start)
    data = json.loads(text[start:end])
    nodes = len(data["parent"])
    tips = (nodes + 1) // 2
    # Preorder: the inner nodes 0 .. tips-2 each the parent of the next, then the two deepest tips,
    # then each further tip under the inner node one level up.
    data["parent"] = [-1] + list(range(tips - 2)) + [tips - 2] + [tips - 1 - k for k in range(1, tips)]
    data["name"] = [""] * (tips - 1) + [name for name in data["name"] if name]
    packed = json.dumps(data, separators=(",", ":")).replace("<", "\\u003c")
    open(target, "w", encoding="utf-8").write(text[:start] + packed + text[end:])


if __name__ == "__main__":
    main()
