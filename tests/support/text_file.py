"""Reading a text file that a program under test may not have written yet."""


def read(path):
    """The file's UTF-8 text, or empty text when there is no such file."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""
