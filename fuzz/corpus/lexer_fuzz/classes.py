@dataclass
class A(B, metaclass=M):
    x: int = 0x_ff
    async def g(self): await h()
