(import (scheme base))
(import (lib no such))
