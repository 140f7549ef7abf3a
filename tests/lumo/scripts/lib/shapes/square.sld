;; A user library: its own helper stays internal, area is exported under two
;; names, and its macro is exported too.
(define-library (lib shapes square)
  (export area (rename side-of square-side) twice)
  (import (scheme base))
  (begin
    (define (side-of s) (car s))
    (define (area s) (* (side-of s) (side-of s)))
    (define-syntax twice
      (syntax-rules () ((_ e) (begin e e))))))
