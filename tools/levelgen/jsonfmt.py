"""JSON as the content files are written by hand: two-space indents, and any value whose one-line
form fits the line kept on one line, so that a change to one object is a change to a few lines."""
import json

WIDTH = 110


def _one_line(v):
    return json.dumps(v, ensure_ascii=False, separators=(", ", ": "))


def dumps(value, indent=0):
    pad = "  " * indent
    flat = _one_line(value)
    if len(pad) + len(flat) <= WIDTH or not isinstance(value, (dict, list)) or not value:
        return flat
    inner = "  " * (indent + 1)
    if isinstance(value, list):
        # Lists of plain values fill lines; lists of objects take a line each.
        if all(not isinstance(v, (dict, list)) for v in value):
            lines, line = [], ""
            for v in value:
                item = _one_line(v)
                if line and len(inner) + len(line) + len(item) + 2 > WIDTH:
                    lines.append(line + ",")
                    line = item
                else:
                    line = item if not line else line + ", " + item
            lines.append(line)
            return "[\n" + "\n".join(inner + l for l in lines) + "\n" + pad + "]"
        return "[\n" + ",\n".join(inner + dumps(v, indent + 1) for v in value) + "\n" + pad + "]"
    items = [inner + json.dumps(k) + ": " + dumps(v, indent + 1) for k, v in value.items()]
    return "{\n" + ",\n".join(items) + "\n" + pad + "}"


def write(path, value, header=""):
    with open(path, "w") as f:
        if header:
            f.write(header.rstrip("\n") + "\n")
        f.write(dumps(value) + "\n")


def read(path):
    """A content file: JSON with whole-line // comments. Returns (header comment, value)."""
    lines = open(path).read().split("\n")
    header = []
    while lines and lines[0].lstrip().startswith("//"):
        header.append(lines.pop(0))
    body = "\n".join(l for l in lines if not l.lstrip().startswith("//"))
    return "\n".join(header), json.loads(body)
