// The real terminal console through ncursesw: screen memory shown on the terminal, keys decoded.
