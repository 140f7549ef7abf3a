(define (circle-area r) (* 3 r r))
