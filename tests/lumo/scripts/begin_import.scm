;; Imports and a library's definition inside a begin of the top level are in
;; force for the forms after them in it: the library's macros too.
(begin
  (import (scheme base) (lib shapes square))
  (define-library (local begin-lib)
    (export scale)
    (import (scheme base))
    (begin (define-syntax scale (syntax-rules () ((_ x) (* 10 x))))))
  (import (local begin-lib))
  (define spliced (list (area '(2)) (twice 'x) (scale 3))))
(begin
  (define after-begin spliced)
  (car (cdr (cdr (cdr after-begin)))))
