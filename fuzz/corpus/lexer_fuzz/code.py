def f(x, *a, **k):
    return [i ** 2 for i in range(x) if i % 2]  # squares
