s = f'{x!r:>{w}} {{}}' + rb'\d' + '''a
b''' + "\N{DASH}\t"
